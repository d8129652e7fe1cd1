# Included by engine/CMakeLists.txt after the animation tests are created. They route into
# the core tests' nodes and load worlds with the loading tests' helpers.
target_link_libraries(animation_testsupport PUBLIC core_testsupport)
foreach(animation_test ${engine_tests_animation})
  target_link_libraries(${animation_test} PRIVATE loading_testsupport)
  target_compile_definitions(${animation_test} PRIVATE HALVORN_TEST_WORLDS_DIR="${CMAKE_SOURCE_DIR}/tests/worlds")
endforeach()
