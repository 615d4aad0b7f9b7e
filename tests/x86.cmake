# The x86 assembler, checked against an independent disassembler (capstone).
find_path(CAPSTONE_INCLUDE_DIR capstone/capstone.h)
find_library(CAPSTONE_LIBRARY capstone)
if(CAPSTONE_INCLUDE_DIR AND CAPSTONE_LIBRARY)
  add_component_test(x86_tests
    SOURCES x86_test_primitives.cpp x86_test_groups.cpp
    LIBS orvanc_x86 ${CAPSTONE_LIBRARY})
  target_include_directories(x86_tests PRIVATE ${CAPSTONE_INCLUDE_DIR})
else()
  message(WARNING "capstone not found (Debian: libcapstone-dev); x86_tests not built")
endif()
