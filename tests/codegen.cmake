# The code generator: hand-built and parsed trees, the code read back with
# capstone.
if(CAPSTONE_FOUND)
  add_component_test(codegen_tests
    SOURCES codegen_test.cpp codegen_test_expr.cpp codegen_test_parsed.cpp
    LIBS orvanc_core ${CAPSTONE_LIBRARY})
  target_include_directories(codegen_tests PRIVATE ${CAPSTONE_INCLUDE_DIR})
endif()
