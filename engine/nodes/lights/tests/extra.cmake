# Included by engine/CMakeLists.txt after the lights tests are created. They place their
# lights in groups built as the grouping tests build them and draw on the recording back-end.
foreach(lights_test ${engine_tests_lights})
  target_link_libraries(${lights_test} PRIVATE grouping_testsupport view_testsupport)
endforeach()
