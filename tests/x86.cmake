# The x86 assembler, checked against an independent disassembler (capstone).
if(CAPSTONE_FOUND)
  add_component_test(x86_tests
    SOURCES x86_test_primitives.cpp x86_test_groups.cpp
    LIBS orvanc_x86 ${CAPSTONE_LIBRARY})
  target_include_directories(x86_tests PRIVATE ${CAPSTONE_INCLUDE_DIR})
endif()
