add_component_test(expr_tests
  SOURCES expr_test_expr.cpp expr_test_stmt.cpp expr_test_passes.cpp
  LIBS orvanc_core e2e_util)
