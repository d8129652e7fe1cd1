# Included by engine/CMakeLists.txt after the text tests are created. The font-manager
# tests compare with FreeType's own answers.
if(TARGET text_ZpWin32FontManagerTest)
  find_package(Freetype REQUIRED)
  target_link_libraries(text_ZpWin32FontManagerTest PRIVATE Freetype::Freetype)
endif()

# The 2D text boxes are compared with a picture kept in tests/golden.
if(TARGET text_ZpText2DTest)
  target_link_libraries(text_ZpText2DTest PRIVATE halvorn_golden)
  target_compile_definitions(text_ZpText2DTest PRIVATE HALVORN_TEXT_GOLDEN="${CMAKE_CURRENT_SOURCE_DIR}/nodes/text/tests/golden")
endif()

# The outline font cache draws through a renderer on the recording back-end, with the
# appearances of the geometry tests' scenes.
if(TARGET text_OutlineFontCacheTest)
  target_link_libraries(text_OutlineFontCacheTest PRIVATE geometry_testsupport)
endif()

# The text nodes run in the geometry tests' scenes on the recording back-end.
foreach(node_test text_ZpTextNodeTest text_ZpBillboardTextTest text_ZpPopupTextTest)
  if(TARGET ${node_test})
    target_link_libraries(${node_test} PRIVATE geometry_testsupport)
  endif()
endforeach()
