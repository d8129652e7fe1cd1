# Included by engine/CMakeLists.txt after the geometry tests are created. They draw through
# a real renderer on the recording back-end, and build their nodes from VRML text in a
# running scene, with the loading tests' scene fixture; the shapes tests share their scenes.
target_link_libraries(geometry_testsupport PUBLIC view_testsupport loading_testsupport)
foreach(geometry_test ${engine_tests_geometry})
  target_link_libraries(${geometry_test} PRIVATE view_testsupport loading_testsupport)
endforeach()

# The indexed-geometry tests also draw the regression worlds.
if(TARGET geometry_ZpIndexedFaceSetTest)
  target_compile_definitions(geometry_ZpIndexedFaceSetTest PRIVATE HALVORN_TEST_WORLDS_DIR="${CMAKE_SOURCE_DIR}/tests/worlds")
endif()
