# A loop nest marked for OpenCL, run on the OpenCL device (PoCL on the CPU),
# against the same nest compiled as C loops.
if(TARGET zqv-codegen)
  zqv_add_bench(bench_opencl SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_opencl.cpp)
  add_dependencies(bench_opencl zqv-codegen zqv_stage)
  target_compile_definitions(bench_opencl PRIVATE ZQV_CODEGEN="$<TARGET_FILE:zqv-codegen>")
endif()
