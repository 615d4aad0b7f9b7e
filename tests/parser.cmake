add_component_test(parser_tests SOURCES parser_test.cpp parser_test_grammar.cpp LIBS orvanc_core)
