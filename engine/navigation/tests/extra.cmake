# Included by engine/CMakeLists.txt after the navigation tests are created. The collision
# tests walk through worlds of tests/worlds/good, built in a running scene with the loading
# tests' fixture and met through face sets of the back-end that draws nothing.
target_link_libraries(navigation_testsupport PUBLIC loading_testsupport view_testsupport kel11_norender)
target_compile_definitions(navigation_testsupport PUBLIC HALVORN_TEST_WORLDS_DIR="${CMAKE_SOURCE_DIR}/tests/worlds")
