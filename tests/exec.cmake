# Generated code proven by running it: modules are loaded into the unicorn
# CPU emulator (32-bit x86) and their routines run against stubs of the game.
find_path(UNICORN_INCLUDE_DIR unicorn/unicorn.h)
find_library(UNICORN_LIBRARY unicorn)
if(UNICORN_INCLUDE_DIR AND UNICORN_LIBRARY)
  add_component_test(exec_tests
    SOURCES exec_loader.cpp exec_natives.cpp exec_machine.cpp exec_compile.cpp e2e_util.cpp
            exec_test_loader.cpp exec_test_run.cpp
            exec_diff_program.cpp exec_test_differential.cpp
    LIBS orvanc_core ZLIB::ZLIB ${UNICORN_LIBRARY})
  target_include_directories(exec_tests PRIVATE ${UNICORN_INCLUDE_DIR})
  # The execution tests compile their sources with the real compiler.
  target_compile_definitions(exec_tests PRIVATE EXEC_ORVANC="$<TARGET_FILE:orvanc>")
  add_dependencies(exec_tests orvanc)
else()
  message(WARNING "unicorn not found (Debian: libunicorn-dev); exec_tests not built")
endif()
