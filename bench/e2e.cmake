# Whole programs: compile speed of zqv-codegen against `gcc -O0` of its
# output, and the speed of the compiled C against Octave and against
# hand-written C.
if(TARGET zqv-codegen AND TARGET matrixcompare)
  zqv_add_bench(bench_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_e2e.cpp)
  add_dependencies(bench_e2e zqv-codegen zqv_stage matrixcompare)
  target_compile_definitions(bench_e2e PRIVATE
    ZQV_CODEGEN="$<TARGET_FILE:zqv-codegen>"
    ZQV_MATRIXCOMPARE="$<TARGET_FILE:matrixcompare>")
endif()

# Integer conversion: the index loop against hand-written C with int
# counters, and the compile time it costs.
if(TARGET zqv-codegen)
  zqv_add_bench(bench_intconv SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_intconv.cpp)
  add_dependencies(bench_intconv zqv-codegen zqv_stage)
  target_compile_definitions(bench_intconv PRIVATE ZQV_CODEGEN="$<TARGET_FILE:zqv-codegen>")
endif()

# The for/if optimisation: a loop cut at its run-time test against
# hand-written C with two loops and against the loop that keeps the test.
if(TARGET zqv-codegen)
  zqv_add_bench(bench_forif SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_forif.cpp)
  add_dependencies(bench_forif zqv-codegen zqv_stage)
  target_compile_definitions(bench_forif PRIVATE ZQV_CODEGEN="$<TARGET_FILE:zqv-codegen>")
endif()

# Run-time index checks: programs compiled with --assert=1 and 2 against
# --assert=0.
if(TARGET zqv-codegen)
  zqv_add_bench(bench_assert SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_assert.cpp)
  add_dependencies(bench_assert zqv-codegen zqv_stage)
  target_compile_definitions(bench_assert PRIVATE ZQV_CODEGEN="$<TARGET_FILE:zqv-codegen>")
endif()

# Profiling builds: block counters and the cache simulator against the plain
# build of the same program.
if(TARGET zqv-codegen)
  zqv_add_bench(bench_profile SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_profile.cpp)
  add_dependencies(bench_profile zqv-codegen zqv_stage)
  target_compile_definitions(bench_profile PRIVATE ZQV_CODEGEN="$<TARGET_FILE:zqv-codegen>")
endif()
