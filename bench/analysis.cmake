# Analyses: constant propagation over a function in which nothing folds,
# against a read-only walk of the same tree.
zqv_add_bench(bench_constprop SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_constprop.cpp LIBS CodeGenDriver)
# The tree consistency checker against a read-only walk of the same trees,
# and its runs inside a whole compilation (the link wraps the driver's step
# that runs it, to time it).
zqv_add_bench(bench_check SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_check.cpp LIBS CodeGenDriver)
target_compile_definitions(bench_check PRIVATE ZQV_STAGE_DIR="${ZQV_STAGE}")
target_link_options(bench_check PRIVATE
  "LINKER:--wrap=_ZN15CDebugPrintFile9runFinishERKSt10shared_ptrIN9MatrixAST16CTranslationUnitEEPNS1_5CNodeE")
if(TARGET zqv_stage)
  add_dependencies(bench_check zqv_stage)
endif()
# Dead-code elimination on generated programs of two sizes, each against a
# read-only walk of the same tree.
zqv_add_bench(bench_dce SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_dce.cpp LIBS CodeGenDriver)
