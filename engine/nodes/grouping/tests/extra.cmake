# Included by engine/CMakeLists.txt after the behaviour tests are created: the node, route
# and scene helpers of the core tests and the world-load helpers of the loading tests serve
# the behaviour tests too.
file(GLOB behaviour_helper_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/core/tests/support/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/loading/tests/support/*.cpp)
file(GLOB behaviour_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/nodes/behaviour/tests/*Test.cpp)
foreach(behaviour_test_source ${behaviour_tests})
  get_filename_component(behaviour_test ${behaviour_test_source} NAME_WE)
  if(TARGET behaviour_${behaviour_test})
    target_sources(behaviour_${behaviour_test} PRIVATE ${behaviour_helper_sources})
    target_include_directories(behaviour_${behaviour_test} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/core/tests
      ${CMAKE_CURRENT_SOURCE_DIR}/core/tests/support ${CMAKE_CURRENT_SOURCE_DIR}/loading/tests
      ${CMAKE_CURRENT_SOURCE_DIR}/loading/tests/support)
    target_compile_definitions(behaviour_${behaviour_test} PRIVATE
      HALVORN_TEST_WORLDS_DIR="${CMAKE_SOURCE_DIR}/tests/worlds")
  endif()
endforeach()

# The binding tests see the camera through a view in a headless window: the view tests'
# scene helpers serve every behaviour test, as its shared helpers reach all of them.
foreach(behaviour_test_source ${behaviour_tests})
  get_filename_component(behaviour_test ${behaviour_test_source} NAME_WE)
  if(TARGET behaviour_${behaviour_test})
    target_sources(behaviour_${behaviour_test} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/view/tests/support/ViewScene.cpp)
    target_link_libraries(behaviour_${behaviour_test} PRIVATE halvorn_golden)
    target_compile_definitions(behaviour_${behaviour_test} PRIVATE
      HALVORN_VIEW_GOLDEN="${CMAKE_CURRENT_SOURCE_DIR}/nodes/behaviour/tests/golden")
    target_include_directories(behaviour_${behaviour_test} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/view/tests)
  endif()
endforeach()

# The grouping and light tests also draw on the recording back-end of the view tests.
foreach(grouping_test ZpGroupingTest ZpGroupEventsTest ZpTransformTest ZpLightTest ZpSwitchLODTest
    ZpDividingPlaneTest)
  if(TARGET behaviour_${grouping_test})
    target_link_libraries(behaviour_${grouping_test} PRIVATE view_testsupport)
  endif()
endforeach()

# The surroundings of the scene draw on the recording back-end as well.
foreach(surround_test ZpBackgroundTest ZpFogTest ZpFrontToBackGroupTest)
  if(TARGET behaviour_${surround_test})
    target_link_libraries(behaviour_${surround_test} PRIVATE view_testsupport)
  endif()
endforeach()

# The Inline tests watch its stand-in wire box on the recording back-end.
if(TARGET behaviour_ZpInlineTest)
  target_link_libraries(behaviour_ZpInlineTest PRIVATE view_testsupport)
endif()

# The Background's face images are small PNGs written with the image-format tests' writer,
# served by the headless host (linked in player/CMakeLists.txt) and read with the real
# format plug-ins.
if(TARGET behaviour_ZpBackgroundTest)
  find_package(PNG REQUIRED)
  target_sources(behaviour_ZpBackgroundTest PRIVATE ${CMAKE_SOURCE_DIR}/platform/imageformats/tests/support/PngFixture.cpp)
  target_include_directories(behaviour_ZpBackgroundTest PRIVATE ${CMAKE_SOURCE_DIR}/platform/imageformats/tests)
  target_link_libraries(behaviour_ZpBackgroundTest PRIVATE PNG::PNG)
  add_dependencies(behaviour_ZpBackgroundTest hvpl_formats)
endif()
