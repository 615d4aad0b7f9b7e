add_component_test(quarn_tests
  SOURCES quarn_test_source.cpp quarn_test_run.cpp
  LIBS quarn_core e2e_util)
# The end-to-end tests run the real program.
target_compile_definitions(quarn_tests PRIVATE QUARN_EXE="$<TARGET_FILE:quarn>")
add_dependencies(quarn_tests quarn)
