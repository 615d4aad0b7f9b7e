add_component_test(lexer_tests SOURCES lexer_test.cpp LIBS orvanc_core)
