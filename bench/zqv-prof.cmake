# zqv-prof: exporting the IR of a large real C file against opt-14's parse
# and verification of the same file.
if(TARGET zqv-prof)
  zqv_add_bench(bench_zqv_prof SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_zqv_prof.cpp)
  target_compile_definitions(bench_zqv_prof PRIVATE ZQV_PROF_EXE="$<TARGET_FILE:zqv-prof>")
  add_dependencies(bench_zqv_prof zqv-prof)
endif()
