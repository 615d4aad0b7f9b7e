add_component_test(core_tests
  SOURCES core_strings_test.cpp core_containers_test.cpp core_streams_test.cpp core_zlib_test.cpp core_archive_test.cpp
    core_platform_test.cpp
  LIBS core_base core_zlib core_object ZLIB::ZLIB)
# Each tool's set of layers, linked as the tool links it.
add_component_test(core_nozlib_tests SOURCES core_nozlib_test.cpp LIBS core_base core_object)
add_component_test(core_early_tests SOURCES core_early_test.cpp LIBS core_base core_zlib)
