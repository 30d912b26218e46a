# JSON writer and reader against nlohmann-json on the same document.
if(TARGET qblib2)
  zqv_add_bench(bench_json SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_json.cpp LIBS qblib2)
endif()
