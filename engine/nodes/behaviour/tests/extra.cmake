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
