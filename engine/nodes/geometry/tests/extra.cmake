# Included by engine/CMakeLists.txt after the geometry tests are created. They draw through
# a real renderer on the recording back-end, and build their nodes from VRML text in a
# running scene, with the loading tests' scene fixture.
file(GLOB geometry_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/nodes/geometry/tests/*Test.cpp)
foreach(geometry_test_source ${geometry_tests})
  get_filename_component(geometry_test ${geometry_test_source} NAME_WE)
  if(TARGET geometry_${geometry_test})
    target_link_libraries(geometry_${geometry_test} PRIVATE view_testsupport)
    target_sources(geometry_${geometry_test} PRIVATE
      ${CMAKE_CURRENT_SOURCE_DIR}/loading/tests/support/ExternProtoScene.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/loading/tests/support/UrnTestSupport.cpp)
    target_include_directories(geometry_${geometry_test} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/loading/tests/support
      ${CMAKE_CURRENT_SOURCE_DIR}/core/tests/support)
  endif()
endforeach()

# The indexed-geometry tests also draw the regression worlds.
if(TARGET geometry_ZpIndexedFaceSetTest)
  target_compile_definitions(geometry_ZpIndexedFaceSetTest PRIVATE HALVORN_TEST_WORLDS_DIR="${CMAKE_SOURCE_DIR}/tests/worlds")
endif()

# The image-texture tests write their image files with the codec libraries, through the
# image-format tests' writers, and read them with the real format plug-ins.
if(TARGET geometry_ZpImageTextureTest)
  find_package(PNG REQUIRED)
  find_package(JPEG REQUIRED)
  find_package(GIF REQUIRED)
  set(image_writers ${CMAKE_SOURCE_DIR}/platform/imageformats/tests/support)
  target_sources(geometry_ZpImageTextureTest PRIVATE ${image_writers}/PngFixture.cpp ${image_writers}/JpegFixture.cpp
    ${image_writers}/GifFixture.cpp)
  target_include_directories(geometry_ZpImageTextureTest PRIVATE ${CMAKE_SOURCE_DIR}/platform/imageformats/tests)
  target_link_libraries(geometry_ZpImageTextureTest PRIVATE PNG::PNG JPEG::JPEG GIF::GIF)
  add_dependencies(geometry_ZpImageTextureTest hvpl_formats)
endif()
