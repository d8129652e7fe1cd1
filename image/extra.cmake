# Included by image/CMakeLists.txt after hvpl_base11 is made and before its tests.
# Format plug-ins are loaded by name through the toolkit.
target_link_libraries(hvpl_base11 PUBLIC hvt13_toolkit ${CMAKE_DL_LIBS})
# The installed format database sits beside the library; whatever builds the
# library gets it too (the plug-ins themselves: target hvpl_formats).
if(TARGET hvpl_format_database)
  add_dependencies(hvpl_base11 hvpl_format_database)
endif()

# Plug-ins the tests load by name, built into the build's lib folder beside the
# library like the real ones (see platform/imageformats).
set(image_test_dir ${CMAKE_CURRENT_SOURCE_DIR}/tests)
function(image_test_plugin name source)
  add_library(${name} MODULE ${image_test_dir}/plugins/${source} ${ARGN})
  target_link_libraries(${name} PRIVATE hvpl_base11)
  target_include_directories(${name} PRIVATE ${image_test_dir})
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
endfunction()
image_test_plugin(hvpl_testformat pxlTestImagePlugin.cpp)
image_test_plugin(hvpl_testpalette pxlTestImagePlugin.cpp)
target_compile_definitions(hvpl_testpalette PRIVATE HVPL_TEST_PALETTE)
image_test_plugin(hvpl_testsilent pxlTestSilentPlugin.cpp)

# The test executables are made after this file runs; tie them to the test
# plug-ins once the folder is done.
function(image_tests_need_plugins)
  file(GLOB tests CONFIGURE_DEPENDS ${image_test_dir}/*Test.cpp)
  foreach(test_source ${tests})
    get_filename_component(test_name ${test_source} NAME_WE)
    add_dependencies(image_${test_name} hvpl_testformat hvpl_testpalette hvpl_testsilent)
  endforeach()
endfunction()
cmake_language(DEFER CALL image_tests_need_plugins)
