# Front-end: parsing a generated 100,000-line MATLAB file against
# `gcc -fsyntax-only` on C of the same statements.
if(TARGET CodeGenDriver)
  zqv_add_bench(bench_matlab_parser SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_matlab_parser.cpp
    LIBS CodeGenDriver)
  target_compile_definitions(bench_matlab_parser PRIVATE ZQV_STAGE_DIR="${ZQV_STAGE}")
endif()
# The Scilab front end against its MATLAB twin on the same 50,000 statements.
if(TARGET CodeGenDriver)
  zqv_add_bench(bench_scilab_parser SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_scilab_parser.cpp
    LIBS CodeGenDriver)
  target_compile_definitions(bench_scilab_parser PRIVATE ZQV_STAGE_DIR="${ZQV_STAGE}")
endif()
# Global variables: a script of 2,000 globals against the same script with
# locals, both through zqv-codegen.
if(TARGET zqv-codegen)
  zqv_add_bench(bench_globals SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_globals.cpp)
  add_dependencies(bench_globals zqv-codegen zqv_stage)
  target_compile_definitions(bench_globals PRIVATE ZQV_CODEGEN="$<TARGET_FILE:zqv-codegen>")
endif()
