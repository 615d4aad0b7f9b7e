add_component_test(tree_tests SOURCES tree_test.cpp LIBS orvanc_core)
