# Tests that need an X server run under one of their own (WRAPPER ${HALVORN_XVFB}); each
# server picks a free display itself, so such tests run side by side.
find_program(HALVORN_XVFB_SERVER Xvfb)
if(HALVORN_XVFB_SERVER)
  set(HALVORN_XVFB ${PROJECT_SOURCE_DIR}/cmake/with-xvfb.sh)
endif()

# Seconds the longest tests took on an idle 8-core machine: ctest starts them first on a
# fresh tree (later runs order by the timings it keeps in Testing/Temporary).
include(${CMAKE_CURRENT_LIST_DIR}/HalvornTestCosts.cmake)

# Reading the test framework's header is a third to a half of compiling a test file: it is
# read once, into a precompiled header that every test program and every test helper library
# takes. GCC keeps one for position-independent executables and one for libraries apart, and
# uses neither where the compile's definitions differ from the ones it was made with: the
# programs that make them carry the test framework's definitions alone.
# The fuzzing tree builds no tests, and a sanitizer or build type changes every target alike.
if(NOT HALVORN_FUZZ)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/testpch/program.cpp CONTENT "int main() { return 0; }\n")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/testpch/library.cpp CONTENT "namespace {}\n")
  add_executable(halvorn_test_pch ${CMAKE_BINARY_DIR}/testpch/program.cpp)
  set_target_properties(halvorn_test_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testpch)
  add_library(halvorn_test_support_pch OBJECT ${CMAKE_BINARY_DIR}/testpch/library.cpp)
  foreach(pch halvorn_test_pch halvorn_test_support_pch)
    target_link_libraries(${pch} PRIVATE GTest::gtest)
    target_precompile_headers(${pch} PRIVATE <gtest/gtest.h>)
  endforeach()
  # ccache leaves compiles that take a precompiled header to the compiler: caching them
  # (told to, with its pch_defines sloppiness) made each compile that missed the cache
  # twice as long, as it preprocesses with the header loaded before compiling with it.
endif()

# halvorn_add_test(NAME LABEL label SOURCES ... LIBS ... [WRAPPER command args...] [ARGS ...])
# One GoogleTest executable per topic, registered with CTest under its area's label. A
# WRAPPER runs the test through another command (an X server of its own, for example).
function(halvorn_add_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS;WRAPPER;ARGS" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "halvorn_add_test(${name}): LABEL is required")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(HALVORN_FUZZ)
    # The fuzzing tree builds no tests: they stay defined, so that folders may refer to
    # them, but outside the default build.
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  else()
    target_precompile_headers(${name} REUSE_FROM halvorn_test_pch)
  endif()
  halvorn_register_test(${name} PROGRAM ${name} LABEL ${T_LABEL} TIMEOUT ${T_TIMEOUT} WRAPPER ${T_WRAPPER} ARGS ${T_ARGS})
endfunction()

# halvorn_register_test(NAME PROGRAM target LABEL label [TIMEOUT s] [WRAPPER ...] [ARGS ...])
# A run of a test program registered with CTest: the program's own test, or some of its
# cases (ARGS --gtest_filter=...) as a test of their own, which CTest schedules apart.
function(halvorn_register_test name)
  cmake_parse_arguments(R "" "PROGRAM;LABEL;TIMEOUT" "WRAPPER;ARGS" ${ARGN})
  add_test(NAME ${name} COMMAND ${R_WRAPPER} $<TARGET_FILE:${R_PROGRAM}> ${R_ARGS})
  if(NOT R_TIMEOUT)
    set(R_TIMEOUT 300)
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
  else()
    target_precompile_headers(${name} REUSE_FROM halvorn_test_support_pch)
  endif()
endfunction()

# halvorn_add_bench(NAME SOURCES ... LIBS ...)
function(halvorn_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
