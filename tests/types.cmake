add_component_test(types_tests
  SOURCES types_test.cpp lookup_test.cpp
  LIBS orvanc_core)
