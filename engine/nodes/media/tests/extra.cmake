# Included by engine/CMakeLists.txt after the media node tests are created. They drive the
# nodes through the media core's test players and managers.
foreach(media_test ${engine_tests_media})
  target_link_libraries(${media_test} PRIVATE hvm13_core_testsupport)
endforeach()
