add_component_test(orvanc_e2e_tests SOURCES orvanc_e2e_test.cpp e2e_util.cpp LIBS core_base core_zlib core_object)
target_compile_definitions(orvanc_e2e_tests PRIVATE ORVANC_EXE="$<TARGET_FILE:orvanc>")
add_dependencies(orvanc_e2e_tests orvanc)
