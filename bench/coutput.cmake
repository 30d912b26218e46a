# C output: writing a lowered 10,000-statement unit against
# `gcc -std=c99 -fsyntax-only` of the written file.
if(TARGET CodeGenDriver)
  zqv_add_bench(bench_coutput SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_coutput.cpp LIBS CodeGenDriver)
  target_compile_definitions(bench_coutput PRIVATE ZQV_STAGE_DIR="${ZQV_STAGE}")
endif()
