add_component_test(core_tests
  SOURCES core_strings_test.cpp core_containers_test.cpp core_streams_test.cpp core_zlib_test.cpp core_archive_test.cpp
    core_platform_test.cpp $<$<BOOL:${WIN32}>:core_platform_win32_test.cpp>
  LIBS core_full ZLIB::ZLIB)
add_component_test(core_nozlib_tests SOURCES core_config_test.cpp LIBS core_nozlib)
add_component_test(core_early_tests SOURCES core_config_test.cpp LIBS core_early)
