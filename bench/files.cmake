# Files area: MD5 digest against md5sum.
zqv_add_bench(bench_md5 SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_md5.cpp LIBS qblib2)
