# cmake -DBUILD_DIR=... -DPREFIX=... -P check_install.cmake: installs the
# build into an empty PREFIX and checks that the programs, the manual pages
# and the documentation (README.md beside docs/, CHANGES.md and examples/, so
# that its links and its quick start hold) are where they belong, and that
# the manual pages' sources are not installed as
# documentation.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(doc share/doc/orvan_tools)
set(missing)
foreach(file bin/orvanc bin/quarn bin/zvpack
             share/man/man1/orvanc.1 share/man/man1/quarn.1 share/man/man1/zvpack.1
             ${doc}/README.md ${doc}/CHANGES.md
             ${doc}/docs/orvanc.md ${doc}/docs/quarn.md ${doc}/docs/development.md
             ${doc}/examples/patrol.src ${doc}/examples/mod/Makefile)
  if(NOT EXISTS ${PREFIX}/${file})
    list(APPEND missing ${file})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "not installed: ${missing}")
endif()
if(EXISTS ${PREFIX}/${doc}/docs/man)
  message(FATAL_ERROR "the manual pages' sources were installed as documentation: ${doc}/docs/man")
endif()
file(REMOVE_RECURSE ${PREFIX})
