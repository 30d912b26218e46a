# Control flow and SSA: blocks, graph and SSA form of a generated function
# against a read-only walk of the same tree.
zqv_add_bench(bench_ssa SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_ssa.cpp LIBS CodeGenDriver)
