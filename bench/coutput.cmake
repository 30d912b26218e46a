# C output: writing a lowered 10,000-statement unit against
# `gcc -std=c99 -fsyntax-only` of the written file.
if(TARGET CodeGen)
  zqv_add_bench(bench_coutput SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_coutput.cpp LIBS CodeGen)
  target_compile_definitions(bench_coutput PRIVATE ZQV_STAGE_DIR="${ZQV_STAGE}")
endif()
