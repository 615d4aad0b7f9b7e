add_component_test(builtins_tests SOURCES builtins_test.cpp LIBS orvanc_core ZLIB::ZLIB)
# Its own process: the environment is built once per process, and this test
# tears it down.
add_component_test(builtins_teardown_tests SOURCES builtins_teardown_test.cpp LIBS orvanc_core)
