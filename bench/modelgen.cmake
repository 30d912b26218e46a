# Model converter: reading an archive into the model tree against
# Boost.PropertyTree on the same text.
zqv_add_bench(bench_modelgen SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_modelgen.cpp LIBS ModelGen)
# Model converter: 5,000 template blocks against 5,000 Sum blocks, both
# converted by the staged program in the same run.
if(TARGET zqv-mdlcodegen)
  zqv_add_bench(bench_modelgen_templates
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_modelgen_templates.cpp)
  add_dependencies(bench_modelgen_templates zqv-mdlcodegen zqv_stage)
  target_compile_definitions(bench_modelgen_templates PRIVATE
    ZQV_MDLCODEGEN="$<TARGET_FILE:zqv-mdlcodegen>")
endif()
