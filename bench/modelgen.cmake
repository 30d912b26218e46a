# Model converter: reading an archive into the model tree against
# Boost.PropertyTree on the same text.
zqv_add_bench(bench_modelgen SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_modelgen.cpp LIBS ModelGen)
