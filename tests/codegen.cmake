# The code generator: hand-built and parsed trees, the code read back with
# capstone.
find_path(CAPSTONE_INCLUDE_DIR capstone/capstone.h)
find_library(CAPSTONE_LIBRARY capstone)
if(CAPSTONE_INCLUDE_DIR AND CAPSTONE_LIBRARY)
  add_component_test(codegen_tests
    SOURCES codegen_test.cpp codegen_test_expr.cpp codegen_test_parsed.cpp
    LIBS orvanc_core ${CAPSTONE_LIBRARY})
  target_include_directories(codegen_tests PRIVATE ${CAPSTONE_INCLUDE_DIR})
else()
  message(WARNING "capstone not found (Debian: libcapstone-dev); codegen_tests not built")
endif()
