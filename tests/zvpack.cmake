add_component_test(zvpack_tests
  SOURCES zvpack_test_run.cpp zvpack_test_script.cpp zvpack_test_units.cpp zvpack_test_registry.cpp
          $<$<BOOL:${WIN32}>:registry_util_win32.cpp>
  LIBS zvpack_core e2e_util ZLIB::ZLIB)
# The end-to-end tests run the real program.
target_compile_definitions(zvpack_tests PRIVATE ZVPACK_EXE="$<TARGET_FILE:zvpack>")
add_dependencies(zvpack_tests zvpack)
