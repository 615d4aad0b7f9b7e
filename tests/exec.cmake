# Generated code proven by running it: modules are loaded into the unicorn
# CPU emulator (32-bit x86) and their routines run against stubs of the game.
if(UNICORN_FOUND)
  add_component_test(exec_tests
    SOURCES exec_loader.cpp exec_natives.cpp exec_machine.cpp exec_compile.cpp
            exec_test_loader.cpp exec_test_run.cpp
    LIBS orvanc_core e2e_util ZLIB::ZLIB ${UNICORN_LIBRARY})
  target_include_directories(exec_tests PRIVATE ${UNICORN_INCLUDE_DIR})
  # The execution tests compile their sources with the real compiler.
  target_compile_definitions(exec_tests PRIVATE EXEC_ORVANC="$<TARGET_FILE:orvanc>")
  add_dependencies(exec_tests orvanc)
endif()
