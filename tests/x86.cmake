# The x86 assembler, checked against an independent disassembler (capstone).
find_path(CAPSTONE_INCLUDE_DIR capstone/capstone.h)
find_library(CAPSTONE_LIBRARY capstone)
if(CAPSTONE_INCLUDE_DIR AND CAPSTONE_LIBRARY)
  # The assembler's sources are built in directly, so the test does not depend
  # on the rest of the compiler library.
  add_component_test(x86_tests
    SOURCES x86_test_primitives.cpp x86_test_groups.cpp
            ../orvanc/assembler.cpp ../orvanc/x86encode.cpp
    LIBS core_full ${CAPSTONE_LIBRARY})
  target_include_directories(x86_tests PRIVATE ${PROJECT_SOURCE_DIR}/orvanc ${CAPSTONE_INCLUDE_DIR})
else()
  message(WARNING "capstone not found (Debian: libcapstone-dev); x86_tests not built")
endif()
