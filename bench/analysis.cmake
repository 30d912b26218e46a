# Analyses: constant propagation over a function in which nothing folds,
# against a read-only walk of the same tree.
zqv_add_bench(bench_constprop SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_constprop.cpp LIBS CodeGenDriver)
