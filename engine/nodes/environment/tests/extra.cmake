# Included by engine/CMakeLists.txt after the environment tests are created. The binding
# tests see the camera through a view in a headless window; the Background and Fog tests
# build their groups as the grouping tests do and draw on the recording back-end.
target_link_libraries(environment_testsupport PUBLIC view_testsupport core_testsupport)
foreach(environment_test ${engine_tests_environment})
  target_link_libraries(${environment_test} PRIVATE grouping_testsupport loading_testsupport)
  target_compile_definitions(${environment_test} PRIVATE HALVORN_TEST_WORLDS_DIR="${CMAKE_SOURCE_DIR}/tests/worlds")
endforeach()

# The Background's face images are small PNGs written with the image-format tests' writer,
# served by the headless host (linked in player/CMakeLists.txt) and read with the real
# format plug-ins.
if(TARGET behaviour_ZpBackgroundTest)
  target_link_libraries(behaviour_ZpBackgroundTest PRIVATE hvpl_formats_testsupport)
  add_dependencies(behaviour_ZpBackgroundTest hvpl_formats)
endif()
