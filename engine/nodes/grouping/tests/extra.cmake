# Included by engine/CMakeLists.txt after the grouping tests are created. They build their
# nodes with the core tests' helpers, load worlds with the loading tests' and draw on the
# view tests' recording back-end; the front-to-back tests bind as the environment tests do.
target_link_libraries(grouping_testsupport PUBLIC core_testsupport)
foreach(grouping_test ${engine_tests_grouping})
  target_link_libraries(${grouping_test} PRIVATE loading_testsupport view_testsupport environment_testsupport)
  target_compile_definitions(${grouping_test} PRIVATE HALVORN_TEST_WORLDS_DIR="${CMAKE_SOURCE_DIR}/tests/worlds")
endforeach()
