# Variant benchmarks: copying, reading and detaching a hash variant against
# a standard hash map of shared pointers.
zqv_add_bench(bench_variant SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_variant.cpp LIBS qblib2)
