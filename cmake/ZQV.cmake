# Helpers shared by every area's CMakeLists.txt.
#
# The build stages the installation tree under ${ZQV_STAGE}: programs in
# bin/linux64, the run-time library in CodeGenLib, installation data in
# CodeGenData. Programs find their data two levels above themselves.

set(ZQV_STAGE ${CMAKE_BINARY_DIR}/stage)
set(ZQV_STAGE_BIN ${ZQV_STAGE}/bin/linux64)
set(ZQV_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
set(ZQV_LIT ${ZQV_SOURCE_ROOT}/cmake/lit)

set(ZQV_WARNINGS -Wall -Wextra -Wno-unused-parameter)

if(ZQV_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
elseif(ZQV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# zqv_add_library(name SOURCES... [LIBS ...])
function(zqv_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${ZQV_WARNINGS}>)
  target_include_directories(${name} PUBLIC ${ZQV_SOURCE_ROOT} ${A_INCLUDES})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# zqv_add_program(name SOURCES... [LIBS ...]): a program of the installation.
function(zqv_add_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${ZQV_WARNINGS}>)
  target_include_directories(${name} PRIVATE ${ZQV_SOURCE_ROOT})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZQV_STAGE_BIN})
  install(TARGETS ${name} RUNTIME DESTINATION bin/linux64)
  set_property(GLOBAL APPEND PROPERTY ZQV_PROGRAMS ${name})
endfunction()

# zqv_add_gtest(name SOURCES... [LIBS ...]): one unit-test program per area.
function(zqv_add_gtest name)
  if(NOT ZQV_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${ZQV_WARNINGS})
  target_include_directories(${name} PRIVATE ${ZQV_SOURCE_ROOT})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    ZQV_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    ZQV_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    ZQV_STAGE_DIR="${ZQV_STAGE}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS unit
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# zqv_add_test_sources(name FILES...): adds unit-test sources, relative to
# the calling folder, to the area's test program `name`.
function(zqv_add_test_sources name)
  set(files)
  foreach(f ${ARGN})
    list(APPEND files ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ZQV_TEST_SOURCES_${name} ${files})
endfunction()

# zqv_add_area_tests(name [SOURCES...] LIBS ...): the area's unit-test
# program, made of SOURCES and of what its folders added with
# zqv_add_test_sources.
function(zqv_add_area_tests name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ZQV_TESTS)
    return()
  endif()
  get_property(collected GLOBAL PROPERTY ZQV_TEST_SOURCES_${name})
  set(sources ${A_SOURCES} ${collected})
  if(sources)
    zqv_add_gtest(${name} SOURCES ${sources} LIBS ${A_LIBS})
  endif()
endfunction()

# zqv_add_header_check(name [DIRS...] [LIBS...]): a test that compiles each
# header below DIRS (default: the calling folder) on its own, with the include
# paths and definitions of LIBS. Headers ending in .h are C++ unless they lie
# in a folder given with C_DIRS, which are compiled as C and as C++.
function(zqv_add_header_check name)
  cmake_parse_arguments(A "" "" "DIRS;C_DIRS;LIBS" ${ARGN})
  if(NOT ZQV_TESTS OR ZQV_FUZZ)
    return()
  endif()
  if(NOT A_DIRS AND NOT A_C_DIRS)
    set(A_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(incs ${ZQV_SOURCE_ROOT})
  set(defs)
  foreach(lib ${A_LIBS})
    list(APPEND incs "$<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>")
    list(APPEND defs "$<TARGET_PROPERTY:${lib},INTERFACE_COMPILE_DEFINITIONS>")
  endforeach()
  add_test(NAME ${name}
    COMMAND python3 ${ZQV_SOURCE_ROOT}/cmake/check_headers.py
      --cxx ${CMAKE_CXX_COMPILER} --cc ${CMAKE_C_COMPILER}
      "--includes=$<JOIN:${incs},;>" "--defines=$<JOIN:${defs},;>"
      "--dirs=$<JOIN:${A_DIRS},;>" "--c-dirs=$<JOIN:${A_C_DIRS},;>")
  set_tests_properties(${name} PROPERTIES LABELS unit)
endfunction()

# zqv_add_lit_suite(name DIR): black-box tests of the staged programs.
function(zqv_add_lit_suite name dir)
  if(NOT ZQV_TESTS OR ZQV_FUZZ)
    return()
  endif()
  set(ZQV_LIT_SUITE_NAME ${name})
  set(ZQV_LIT_SOURCE_DIR ${dir})
  set(ZQV_LIT_BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/lit-${name})
  configure_file(${ZQV_LIT}/lit.site.cfg.py.in ${ZQV_LIT_BINARY_DIR}/lit.site.cfg.py @ONLY)
  find_program(ZQV_LIT_PY NAMES lit lit.py PATHS /usr/lib/llvm-14/build/utils/lit /usr/lib/llvm-14/bin NO_DEFAULT_PATH)
  if(NOT ZQV_LIT_PY)
    find_program(ZQV_LIT_PY NAMES lit lit.py REQUIRED)
  endif()
  if(ZQV_REQUIRE_ORACLES)
    set(strict 1)
  else()
    set(strict 0)
  endif()
  add_test(NAME lit-${name}
    COMMAND python3 ${ZQV_LIT}/run-lit.py ${ZQV_LIT_PY} ${ZQV_LIT_BINARY_DIR}/lit.site.cfg.py
      ${ZQV_LIT_BINARY_DIR} --param zqv_require_oracles=${strict})
  set_tests_properties(lit-${name} PROPERTIES LABELS lit)
endfunction()

# The lit configuration itself: a missing counterpart fails a strict run.
function(zqv_add_lit_config_check)
  if(NOT ZQV_TESTS OR ZQV_FUZZ OR NOT ZQV_LIT_PY)
    return()
  endif()
  add_test(NAME lit-config-strict
    COMMAND python3 ${ZQV_LIT}/tests/check_strict.py ${ZQV_LIT_PY})
  set_tests_properties(lit-config-strict PROPERTIES LABELS lit)
endfunction()

# The layering check (scripts/check-layers.py): its own tests on fixture
# trees, and the areas of the real tree whose README holds a layers table.
function(zqv_add_layering_tests)
  if(NOT ZQV_TESTS OR ZQV_FUZZ)
    return()
  endif()
  add_test(NAME layering-check
    COMMAND python3 ${ZQV_SOURCE_ROOT}/scripts/tests/test_check_layers.py)
  add_test(NAME layering-tree
    COMMAND python3 ${ZQV_SOURCE_ROOT}/scripts/check-layers.py --root ${ZQV_SOURCE_ROOT})
  set_tests_properties(layering-check layering-tree PROPERTIES LABELS layering)
endfunction()

# zqv_add_fuzzer(name SOURCES... [LIBS ...] [SECONDS n | RUNS n] [DICT file] [NO_LEAKS]):
# a libFuzzer target, run briefly by CTest in the fuzz configuration: for n
# seconds, or for n inputs from a fixed seed (the same inputs every run).
# NO_LEAKS: a target whose inputs may end by unwinding through code that
# cannot be unwound cleanly, so leak checks would only report that.
function(zqv_add_fuzzer name)
  if(NOT ZQV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "NO_LEAKS" "SECONDS;RUNS;DICT" "SOURCES;LIBS" ${ARGN})
  if(NOT A_SECONDS)
    set(A_SECONDS 15)
  endif()
  set(dict)
  if(A_DICT)
    set(dict -dict=${A_DICT})
  endif()
  # RUNS: a fixed number of inputs from a fixed seed, the same run every time.
  set(length -max_total_time=${A_SECONDS})
  if(A_RUNS)
    set(length -seed=1 -runs=${A_RUNS})
  endif()
  set(leaks 1)
  if(A_NO_LEAKS)
    set(leaks 0)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${ZQV_SOURCE_ROOT})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus-${name})
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=${leaks}
      $<TARGET_FILE:${name}> -detect_leaks=${leaks} ${length} -timeout=10 -rss_limit_mb=2048
      -print_final_stats=1 ${dict} ${corpus})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
  set_property(GLOBAL APPEND PROPERTY ZQV_FUZZERS ${name})
  file(MAKE_DIRECTORY ${corpus})
endfunction()

# zqv_add_bench(name SOURCES... [LIBS ...])
function(zqv_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${ZQV_SOURCE_ROOT})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# Copies the installation data into the staged tree on every build.
function(zqv_stage_data)
  set(dirs)
  if(EXISTS ${ZQV_SOURCE_ROOT}/CodeGenLib)
    list(APPEND dirs COMMAND ${CMAKE_COMMAND} -E copy_directory ${ZQV_SOURCE_ROOT}/CodeGenLib ${ZQV_STAGE}/CodeGenLib)
    install(DIRECTORY ${ZQV_SOURCE_ROOT}/CodeGenLib/ DESTINATION CodeGenLib
      PATTERN "tests" EXCLUDE PATTERN "CMakeLists.txt" EXCLUDE)
  endif()
  if(EXISTS ${ZQV_SOURCE_ROOT}/data/CodeGenData)
    list(APPEND dirs COMMAND ${CMAKE_COMMAND} -E copy_directory ${ZQV_SOURCE_ROOT}/data/CodeGenData ${ZQV_STAGE}/CodeGenData)
    install(DIRECTORY ${ZQV_SOURCE_ROOT}/data/CodeGenData/ DESTINATION CodeGenData)
  endif()
  # The report pages ask for jQuery under the name they were written for;
  # the system's copy (Debian libjs-jquery) is used.
  set(jquery /usr/share/javascript/jquery/jquery.min.js)
  if(NOT EXISTS ${jquery})
    message(FATAL_ERROR "${jquery} is missing: install libjs-jquery (the report pages need it)")
  endif()
  list(APPEND dirs COMMAND ${CMAKE_COMMAND} -E copy ${jquery} ${ZQV_STAGE}/CodeGenData/Report/jquery-3.3.1.min.js)
  install(FILES ${jquery} DESTINATION CodeGenData/Report RENAME jquery-3.3.1.min.js)
  add_custom_target(zqv_stage ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZQV_STAGE_BIN}
    ${dirs}
    COMMAND ${CMAKE_COMMAND} -E remove_directory ${ZQV_STAGE}/CodeGenLib/tests
    COMMAND ${CMAKE_COMMAND} -E remove -f ${ZQV_STAGE}/CodeGenLib/CMakeLists.txt
    COMMENT "Staging the installation tree")
endfunction()

# One target that builds every fuzzer, for the fuzz configuration.
function(zqv_fuzz_target)
  if(NOT ZQV_FUZZ)
    return()
  endif()
  get_property(fuzzers GLOBAL PROPERTY ZQV_FUZZERS)
  add_custom_target(zqv_fuzzers)
  if(fuzzers)
    add_dependencies(zqv_fuzzers ${fuzzers})
  endif()
endfunction()
