# Rearrangement built-ins in compiled programs against hand-written C.
if(TARGET zqv-codegen)
  zqv_add_bench(bench_rearrange SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_rearrange.cpp)
  add_dependencies(bench_rearrange zqv-codegen zqv_stage)
  target_compile_definitions(bench_rearrange PRIVATE ZQV_CODEGEN="$<TARGET_FILE:zqv-codegen>")
endif()
