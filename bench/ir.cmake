# Intermediate representation: building and deep-cloning a large expression
# tree against the same shape of plain std::make_shared structs.
zqv_add_bench(bench_ir SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_ir.cpp LIBS CodeGenDriver)
