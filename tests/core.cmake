add_component_test(core_tests
  SOURCES core_strings_test.cpp core_containers_test.cpp core_streams_test.cpp
  LIBS core_full ZLIB::ZLIB)
