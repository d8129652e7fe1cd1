# Included by engine/CMakeLists.txt after the navigation tests are created. The collision
# tests walk through worlds of tests/worlds/good, built in a running scene with the loading
# tests' fixture and met through face sets of the back-end that draws nothing, loaded by
# name: linked in, its factory would stand in for that of every back-end loaded later.
target_link_libraries(navigation_testsupport PUBLIC loading_testsupport view_testsupport kel11_util)
target_compile_definitions(navigation_testsupport PUBLIC HALVORN_TEST_WORLDS_DIR="${CMAKE_SOURCE_DIR}/tests/worlds")

# The navigation tests draw frames of the view tests' headless scene on the installed
# back-end, loaded by name.
foreach(navigation_test ${engine_tests_navigation})
  add_dependencies(${navigation_test} ${view_fixture_targets})
  foreach(back_end kel11_d3d kel11_d3dCaps kel11_norender)
    if(TARGET ${back_end})
      add_dependencies(${navigation_test} ${back_end})
    endif()
  endforeach()
endforeach()

# Frames of navigation are compared with the PNGs of tests/golden.
target_link_libraries(navigation_testsupport PUBLIC halvorn_golden)
target_compile_definitions(navigation_testsupport PUBLIC
  HALVORN_NAVIGATION_GOLDEN="${CMAKE_CURRENT_SOURCE_DIR}/navigation/tests/golden")
