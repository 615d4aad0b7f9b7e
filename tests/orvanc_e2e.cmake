add_component_test(orvanc_e2e_tests SOURCES orvanc_e2e_test.cpp LIBS core_full e2e_util)
target_compile_definitions(orvanc_e2e_tests PRIVATE ORVANC_EXE="$<TARGET_FILE:orvanc>")
add_dependencies(orvanc_e2e_tests orvanc)
