# matrixcompare: normalising a 100 MB console log against `wc -w` on the
# same file.
if(TARGET matrixcompare_lib)
  zqv_add_bench(bench_matrixcompare SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_matrixcompare.cpp
    LIBS matrixcompare_lib)
  add_dependencies(bench_matrixcompare matrixcompare)
  target_compile_definitions(bench_matrixcompare PRIVATE
    ZQV_MATRIXCOMPARE="$<TARGET_FILE:matrixcompare>")
endif()
