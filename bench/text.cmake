# Text core: formatting, UTF-8 conversion and parameter lists, each against
# a standard or system equivalent.
zqv_add_bench(bench_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_text.cpp LIBS qblib2)
