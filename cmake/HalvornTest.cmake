# Tests that need an X server run under one of their own (WRAPPER ${HALVORN_XVFB}); each
# server picks a free display itself, so such tests run side by side.
find_program(HALVORN_XVFB_SERVER Xvfb)
if(HALVORN_XVFB_SERVER)
  set(HALVORN_XVFB ${PROJECT_SOURCE_DIR}/cmake/with-xvfb.sh)
endif()

# Seconds the longest tests took on an idle 8-core machine: ctest starts them first on a
# fresh tree (later runs order by the timings it keeps in Testing/Temporary).
include(${CMAKE_CURRENT_LIST_DIR}/HalvornTestCosts.cmake)

find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Test files are compiled in batches: a test file alone spends most of its compile reading the
# headers it shares with its neighbours. Each test keeps a target of its own (an object
# library that is never built), on which its folder sets what it needs as for any target;
# once every folder is read, the tests whose targets need the same are gathered into one
# program per folder (tests/<folder>_tests), whose sources cmake/gather_tests.py writes at
# build time, and CTest runs each test as that program with --halvorn_unit=<test>.
# HALVORN_TEST_ALONE on a test's target keeps it a program of its own (tests/<test>).
set(HALVORN_TEST_BATCH 6 CACHE STRING "Test files compiled together as one")
if(NOT HALVORN_FUZZ)
  add_library(halvorn_test_runner STATIC ${PROJECT_SOURCE_DIR}/tests/runner/TestMain.cpp
    ${PROJECT_SOURCE_DIR}/tests/runner/BusyBackground.cpp
    ${PROJECT_SOURCE_DIR}/tests/runner/PrivateConfig.cpp
    ${PROJECT_SOURCE_DIR}/tests/runner/TestUnits.cpp)
  target_include_directories(halvorn_test_runner PUBLIC ${PROJECT_SOURCE_DIR}/tests/runner)
  target_link_libraries(halvorn_test_runner PUBLIC GTest::gtest)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL halvorn_gather_tests)
endif()

# halvorn_add_test(NAME LABEL label SOURCES ... LIBS ... [WRAPPER command args...] [ARGS ...])
# One test per topic, registered with CTest under its area's label. A WRAPPER runs the test
# through another command (an X server of its own, for example).
function(halvorn_add_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS;WRAPPER;ARGS" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "halvorn_add_test(${name}): LABEL is required")
  endif()
  if(HALVORN_FUZZ)
    # The fuzzing tree builds no tests: they stay defined, so that folders may refer to
    # them, but outside the default build.
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  else()
    add_library(${name} OBJECT ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest Threads::Threads)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    set_property(GLOBAL APPEND PROPERTY HALVORN_TESTS ${name})
  endif()
  halvorn_register_test(${name} PROGRAM ${name} LABEL ${T_LABEL} TIMEOUT ${T_TIMEOUT} WRAPPER ${T_WRAPPER} ARGS ${T_ARGS})
endfunction()

# halvorn_register_test(NAME PROGRAM test LABEL label [TIMEOUT s] [WRAPPER ...] [ARGS ...])
# A run of a test registered with CTest: the test itself, or some of its cases
# (ARGS --gtest_filter=...) as a test of their own, which CTest schedules apart.
function(halvorn_register_test name)
  cmake_parse_arguments(R "" "PROGRAM;LABEL;TIMEOUT" "WRAPPER;ARGS" ${ARGN})
  if(HALVORN_FUZZ)
    add_test(NAME ${name} COMMAND ${R_WRAPPER} $<TARGET_FILE:${R_PROGRAM}> ${R_ARGS})
  else()
    # The program is known once every folder is read: halvorn_gather_tests sets it.
    add_test(NAME ${name} COMMAND ${R_WRAPPER} $<TARGET_PROPERTY:${R_PROGRAM},HALVORN_TEST_PROGRAM>
      --halvorn_unit=${R_PROGRAM} ${R_ARGS})
    if(NOT name STREQUAL R_PROGRAM)
      # Some of a test's cases run apart: a filter of its own in a program of its own.
      set_target_properties(${R_PROGRAM} PROPERTIES HALVORN_TEST_ALONE ON)
    endif()
  endif()
  if(NOT R_TIMEOUT)
    set(R_TIMEOUT 300)
  endif()
  # A sanitizer runs a test several times slower (ThreadSanitizer most): its bound grows with it.
  if(HALVORN_TSAN)
    math(EXPR R_TIMEOUT "${R_TIMEOUT} * 5")
  elseif(HALVORN_SANITIZE)
    math(EXPR R_TIMEOUT "${R_TIMEOUT} * 3")
  endif()
  # Every test gets a private configuration folder so nothing touches the user's settings.
  set(environment "HALVORN_CONFIG=${CMAKE_BINARY_DIR}/testconfig/${name};HALVORN_LIBRARY_PATH=${CMAKE_BINARY_DIR}/lib")
  # A ThreadSanitizer tree is built with HALVORN_TSAN alone: it needs its suppressions too.
  if(HALVORN_SANITIZE OR HALVORN_TSAN)
    list(APPEND environment "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
      "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan.supp:print_suppressions=0")
  endif()
  set_tests_properties(${name} PROPERTIES LABELS ${R_LABEL} TIMEOUT ${R_TIMEOUT} ENVIRONMENT "${environment}")
  # On a fresh tree ctest has no timings yet and would start the longest tests last.
  if(DEFINED HALVORN_TEST_COST_${name})
    set_tests_properties(${name} PROPERTIES COST ${HALVORN_TEST_COST_${name}})
  endif()
endfunction()

# What a test's target asks of its program, as set by its folder.
set(HALVORN_TEST_NEEDS LINK_LIBRARIES INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS
  COMPILE_FEATURES LINK_OPTIONS)

# halvorn_test_program(PROGRAM OUTPUT name TESTS test... [GATHERED]): the program of the
# tests, which need the same of it (those of the first are taken).
function(halvorn_test_program program)
  cmake_parse_arguments(P "GATHERED" "OUTPUT" "TESTS" ${ARGN})
  list(GET P_TESTS 0 first)
  set(sources)
  set(gathered)
  set(gathered_options)
  set(depends)
  foreach(test ${P_TESTS})
    get_target_property(folder ${test} SOURCE_DIR)
    get_target_property(test_sources ${test} SOURCES)
    foreach(source ${test_sources})
      if(NOT IS_ABSOLUTE ${source})
        set(source ${folder}/${source})
      endif()
      if(P_GATHERED AND source MATCHES "Test\\.cpp$")
        list(APPEND gathered ${test} ${source})
      else()
        list(APPEND sources ${source})
      endif()
    endforeach()
    get_target_property(test_depends ${test} MANUALLY_ADDED_DEPENDENCIES)
    if(test_depends)
      list(APPEND depends ${test_depends})
    endif()
    set_target_properties(${test} PROPERTIES HALVORN_TEST_PROGRAM ${CMAKE_BINARY_DIR}/tests/${P_OUTPUT})
  endforeach()
  list(REMOVE_DUPLICATES sources)
  if(gathered)
    set(outdir ${CMAKE_BINARY_DIR}/gathered/${program})
    set(listing)
    set(outputs)
    set(inputs)
    list(LENGTH gathered count)
    math(EXPR last "${count} - 1")
    set(index 0)
    foreach(at RANGE 0 ${last} 2)
      math(EXPR next "${at} + 1")
      list(GET gathered ${at} test)
      list(GET gathered ${next} source)
      math(EXPR batch "${index} / ${HALVORN_TEST_BATCH}")
      string(APPEND listing "${batch}\t${test}\t${source}\n")
      list(APPEND inputs ${source})
      if(NOT ${outdir}/gathered_${batch}.cpp IN_LIST outputs)
        list(APPEND outputs ${outdir}/gathered_${batch}.cpp)
      endif()
      math(EXPR index "${index} + 1")
    endforeach()
    file(CONFIGURE OUTPUT ${outdir}/tests.txt CONTENT "${listing}")
    add_custom_command(OUTPUT ${outputs}
      COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/gather_tests.py ${outdir}/tests.txt ${outdir}
      DEPENDS ${outdir}/tests.txt ${inputs} ${PROJECT_SOURCE_DIR}/cmake/gather_tests.py
      COMMENT "Gathering the test files of ${program}" VERBATIM)
    list(APPEND sources ${outputs})
  endif()
  if(gathered AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A test class derives from its file's fixture, which sits in an anonymous namespace:
    # GCC takes the included file for a header shared by other units, which it is not.
    set(gathered_options -Wno-subobject-linkage)
  endif()
  add_executable(${program} ${sources})
  set_target_properties(${program} PROPERTIES OUTPUT_NAME ${P_OUTPUT} RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  foreach(need ${HALVORN_TEST_NEEDS})
    get_target_property(value ${first} ${need})
    if(value)
      set_property(TARGET ${program} APPEND PROPERTY ${need} ${value})
    endif()
  endforeach()
  target_compile_options(${program} PRIVATE ${gathered_options})
  target_link_libraries(${program} PRIVATE halvorn_test_runner)
  if(depends)
    list(REMOVE_DUPLICATES depends)
    add_dependencies(${program} ${depends})
  endif()
endfunction()

# Run once every folder is read: gathers the tests whose targets need the same into one
# program per folder; the rest get a program each.
function(halvorn_gather_tests)
  get_property(tests GLOBAL PROPERTY HALVORN_TESTS)
  set(groups)
  foreach(test ${tests})
    get_target_property(alone ${test} HALVORN_TEST_ALONE)
    get_target_property(folder ${test} SOURCE_DIR)
    if(alone)
      halvorn_test_program(${test}-program OUTPUT ${test} TESTS ${test})
      continue()
    endif()
    set(key ${folder})
    foreach(need ${HALVORN_TEST_NEEDS})
      get_target_property(value ${test} ${need})
      string(APPEND key "|${value}")
    endforeach()
    string(MD5 group "${key}")
    if(NOT group IN_LIST groups)
      list(APPEND groups ${group})
      set(group_${group})
    endif()
    list(APPEND group_${group} ${test})
  endforeach()
  foreach(group ${groups})
    list(LENGTH group_${group} size)
    list(GET group_${group} 0 first)
    if(size EQUAL 1)
      halvorn_test_program(${first}-program OUTPUT ${first} TESTS ${first})
      continue()
    endif()
    # Named after the folder of the first test's files, less the tests folder itself.
    get_target_property(folder ${first} SOURCE_DIR)
    get_target_property(first_sources ${first} SOURCES)
    list(GET first_sources 0 source)
    if(NOT IS_ABSOLUTE ${source})
      set(source ${folder}/${source})
    endif()
    get_filename_component(source_folder ${source} DIRECTORY)
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${source_folder})
    string(REGEX REPLACE "/tests(/|$)" "\\1" name "${name}")
    string(REGEX REPLACE "[^A-Za-z0-9]+" "_" name "${name}")
    set(program ${name}_tests)
    set(suffix 2)
    while(TARGET ${program})
      set(program ${name}_tests${suffix})
      math(EXPR suffix "${suffix} + 1")
    endwhile()
    halvorn_test_program(${program} OUTPUT ${program} TESTS ${group_${group}} GATHERED)
  endforeach()
endfunction()

# halvorn_add_test_support(NAME SOURCES ... [INCLUDES dir...] [LIBS ...])
# An area's shared test helpers as one static library, compiled once and linked by the tests
# that use them. INCLUDES are the folders their headers are included from; LIBS what they use.
function(halvorn_add_test_support name)
  cmake_parse_arguments(S "" "" "SOURCES;INCLUDES;LIBS" ${ARGN})
  add_library(${name} STATIC ${S_SOURCES})
  target_include_directories(${name} PUBLIC ${S_INCLUDES})
  target_link_libraries(${name} PUBLIC ${S_LIBS} GTest::gtest Threads::Threads)
  if(HALVORN_FUZZ)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

# halvorn_add_bench(NAME SOURCES ... LIBS ...)
function(halvorn_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  # The main of bench/support: a run that failed or measured nothing exits 1.
  target_link_libraries(${name} PRIVATE ${B_LIBS} halvorn_bench_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
