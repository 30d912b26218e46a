# Analyses: constant propagation over a function in which nothing folds,
# against a read-only walk of the same tree.
zqv_add_bench(bench_constprop SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_constprop.cpp LIBS CodeGenDriver)
# The tree consistency checker against a read-only walk of the same trees.
zqv_add_bench(bench_check SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_check.cpp LIBS CodeGenDriver)
