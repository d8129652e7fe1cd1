# Included by engine/CMakeLists.txt after the shapes tests are created. They draw in the
# geometry tests' scenes on the recording back-end.
foreach(shapes_test ${engine_tests_shapes})
  target_link_libraries(${shapes_test} PRIVATE geometry_testsupport)
endforeach()

# The image-texture tests write their image files with the codec libraries, through the
# image-format tests' writers, and read them with the real format plug-ins.
if(TARGET geometry_ZpImageTextureTest)
  target_link_libraries(geometry_ZpImageTextureTest PRIVATE hvpl_formats_testsupport)
  add_dependencies(geometry_ZpImageTextureTest hvpl_formats)
endif()

# The texture size worlds write their PNG files themselves.
if(TARGET geometry_ZpTextureSizeWorldTest)
  target_link_libraries(geometry_ZpTextureSizeWorldTest PRIVATE ZLIB::ZLIB)
  add_dependencies(geometry_ZpTextureSizeWorldTest hvpl_formats)
endif()
