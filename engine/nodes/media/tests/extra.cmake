# Included by engine/CMakeLists.txt after the media node tests are created. They drive the
# nodes through the media core's test players and managers, in the behaviour tests' scenes
# (a driver and a sink of routed events).
target_link_libraries(media_testsupport PUBLIC hvm13_core_testsupport animation_testsupport core_testsupport)
foreach(media_test ${engine_tests_media})
  target_link_libraries(${media_test} PRIVATE hvm13_core_testsupport media_testsupport)
endforeach()
