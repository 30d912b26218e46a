# The HTML report: writing the pages and the map of a compiled 1,000-line
# program against the c-output phase of the same run.
zqv_add_bench(bench_report SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_report.cpp LIBS CodeGenDriver)
target_compile_definitions(bench_report PRIVATE ZQV_STAGE_DIR="${ZQV_STAGE}")
