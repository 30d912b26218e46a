# zqv-hdf5: .zqvdat <-> Scilab SOD conversion of a 200 MB matrix against cp.
if(TARGET zqv-hdf5)
  zqv_add_bench(bench_hdf5 SOURCES ${CMAKE_CURRENT_LIST_DIR}/hdf5_bench.cpp LIBS zqv_codegen_fileio)
  target_compile_definitions(bench_hdf5 PRIVATE ZQV_HDF5_EXE="$<TARGET_FILE:zqv-hdf5>")
  add_dependencies(bench_hdf5 zqv-hdf5)
endif()
