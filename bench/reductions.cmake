# Reductions along a dimension in compiled programs against hand-written C.
if(TARGET zqv-codegen)
  zqv_add_bench(bench_reductions SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_reductions.cpp)
  add_dependencies(bench_reductions zqv-codegen zqv_stage)
  target_compile_definitions(bench_reductions PRIVATE ZQV_CODEGEN="$<TARGET_FILE:zqv-codegen>")
endif()
