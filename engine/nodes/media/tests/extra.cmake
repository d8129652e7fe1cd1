# Included by engine/CMakeLists.txt after the media node tests are created. They drive the
# nodes through the media core's test players and managers, in the behaviour tests' scenes
# (a driver and a sink of routed events).
target_link_libraries(media_testsupport PUBLIC hvm13_core_testsupport animation_testsupport core_testsupport)
foreach(media_test ${engine_tests_media})
  target_link_libraries(${media_test} PRIVATE hvm13_core_testsupport media_testsupport)
endforeach()

# MovieTexture's tests draw on the view tests' recording back-end and read the GIFs they
# write with the image format plug-ins.
foreach(movie_test ${engine_tests_media})
  if(movie_test MATCHES "^movie_")
    target_link_libraries(${movie_test} PRIVATE view_testsupport hvpl_formats_testsupport)
    add_dependencies(${movie_test} hvpl_formats)
  endif()
endforeach()
