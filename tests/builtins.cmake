add_component_test(builtins_tests SOURCES builtins_test.cpp LIBS orvanc_core)
# The table sources, whose row comments the tests check.
target_compile_definitions(builtins_tests PRIVATE
  BUILTIN_TABLE_DIR="${PROJECT_SOURCE_DIR}/orvanc/builtins")
# Its own process: the environment is built once per process, and this test
# tears it down.
add_component_test(builtins_teardown_tests SOURCES builtins_teardown_test.cpp LIBS orvanc_core)
