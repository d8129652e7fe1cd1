# Included by engine/CMakeLists.txt after the behaviour tests are created.

# The grouping and light tests draw on the recording back-end of the view tests and make
# their nodes, scenes and logs with the core tests' helpers.
set(grouping_tests ZpGroupingTest ZpGroupEventsTest ZpTransformTest ZpLightTest)
set(grouping_core_support ${CMAKE_CURRENT_SOURCE_DIR}/core/tests/support)
foreach(grouping_test ${grouping_tests})
  if(TARGET behaviour_${grouping_test})
    target_sources(behaviour_${grouping_test} PRIVATE ${grouping_core_support}/NodeTestSupport.cpp
      ${grouping_core_support}/SceneTestSupport.cpp ${grouping_core_support}/RouteTestSupport.cpp
      ${grouping_core_support}/AppTestSupport.cpp ${grouping_core_support}/TempConfigFolder.cpp
      ${grouping_core_support}/TimeTestSupport.cpp)
    target_include_directories(behaviour_${grouping_test} PRIVATE ${grouping_core_support}
      ${CMAKE_CURRENT_SOURCE_DIR}/core/tests)
    target_link_libraries(behaviour_${grouping_test} PRIVATE view_testsupport)
  endif()
endforeach()

# The animation tests make their nodes, scenes and worlds with the helpers of the core and
# loading tests.
file(GLOB behaviour_helper_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/core/tests/support/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/loading/tests/support/*.cpp)
foreach(behaviour_test ZpTimeSensorTest ZpInterpolatorTest ZpAnimationWorldsTest)
  if(TARGET behaviour_${behaviour_test})
    target_sources(behaviour_${behaviour_test} PRIVATE ${behaviour_helper_sources})
    target_include_directories(behaviour_${behaviour_test} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/core/tests
      ${CMAKE_CURRENT_SOURCE_DIR}/core/tests/support ${CMAKE_CURRENT_SOURCE_DIR}/loading/tests
      ${CMAKE_CURRENT_SOURCE_DIR}/loading/tests/support)
    target_compile_definitions(behaviour_${behaviour_test} PRIVATE
      HALVORN_TEST_WORLDS_DIR="${CMAKE_SOURCE_DIR}/tests/worlds")
  endif()
endforeach()
