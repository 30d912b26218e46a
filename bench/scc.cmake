# Lattice propagation: the "scc" phase on generated programs against the
# per-instance phases of the same input.
zqv_add_bench(bench_scc SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_scc.cpp LIBS CodeGenDriver)
