# Included by engine/CMakeLists.txt after the view tests are created. The renderer-manager
# tests load back-ends and probe libraries under the names the engine asks for; those
# stand-ins are built into a folder of their own, never into lib/, so that an installed
# library of the same name is not replaced. Tests put the folder on the library path.
set(view_fixture_dir ${CMAKE_BINARY_DIR}/tests/viewlibs)
set(view_fixture_source_dir ${CMAKE_CURRENT_SOURCE_DIR}/view/tests/fixtures)
set(view_fixture_targets)
function(view_fixture target output source)
  view_fixture_in(${target} ${output} ${view_fixture_dir} ${source} ${ARGN})
  set(view_fixture_targets ${view_fixture_targets} PARENT_SCOPE)
endfunction()
function(view_fixture_in target output folder source)
  add_library(${target} MODULE ${view_fixture_source_dir}/${source})
  target_link_libraries(${target} PRIVATE halvorn_win32 kel11_util kel_renderer_entries)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output} PREFIX "lib" LIBRARY_OUTPUT_DIRECTORY ${folder}
    BUILD_RPATH "$ORIGIN/../../lib")
  target_compile_definitions(${target} PRIVATE ${ARGN})
  if(HALVORN_FUZZ)
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  set(view_fixture_targets ${view_fixture_targets} ${target} PARENT_SCOPE)
endfunction()
view_fixture(view_fixture_d3d kel11_d3d FixtureBackEnd.cpp FIXTURE_REGISTER_AS="D3D")
view_fixture(view_fixture_norender kel11_norender FixtureBackEnd.cpp FIXTURE_REGISTER_AS="NoRender")
view_fixture(view_fixture_backend fixture_backend FixtureBackEnd.cpp)
view_fixture(view_fixture_nofactory fixture_nofactory FixtureBackEnd.cpp FIXTURE_NO_FACTORY)
view_fixture(view_fixture_unworkable fixture_unworkable FixtureBackEnd.cpp FIXTURE_WORKABLE=false)
view_fixture(view_fixture_newer fixture_newer FixtureBackEnd.cpp FIXTURE_VERSION=0x170000u)
view_fixture(view_fixture_caps kel11_d3dCaps FixtureRendererCaps.cpp)
view_fixture(view_fixture_opengl OPENGL32 FixtureOpenGL.cpp)
view_fixture(view_fixture_spiclops spiclops FixtureLibrary.cpp)
view_fixture(view_fixture_zantherd ZANTHERD11 FixtureLibrary.cpp)
# Libraries of the back-ends' names that do nothing: put first on the library path, they
# stand for back-ends that cannot register and a probe that has no answer.
foreach(inert kel11_d3d kel11_msgl kel11_spi kel11_norender kel11_d3dCaps)
  view_fixture_in(view_fixture_inert_${inert} ${inert} ${view_fixture_dir}/inert FixtureLibrary.cpp)
endforeach()

# The view helpers: the recording back-end, the fake nodes, the one-factory renderer manager
# and the headless view scene, also for the tests of the node areas that draw through the
# renderer. They use the environment and log helpers of the core tests.
target_link_libraries(view_testsupport PUBLIC core_testsupport halvorn_golden)
target_compile_definitions(view_testsupport PRIVATE HALVORN_TEST_VIEW_LIBS="${view_fixture_dir}"
  HALVORN_VIEW_GOLDEN="${CMAKE_CURRENT_SOURCE_DIR}/view/tests/golden")

foreach(view_test ${engine_tests_view})
  add_dependencies(${view_test} ${view_fixture_targets})
endforeach()

# One frame on the installed Direct3D back-end, compared with a golden PNG.
if(TARGET view_ZpRendererGoldenFrameTest)
  target_link_libraries(view_ZpRendererGoldenFrameTest PRIVATE halvorn_golden halvorn_ddraw)
  add_dependencies(view_ZpRendererGoldenFrameTest kel11_d3d kel11_d3dCaps)
  target_compile_definitions(view_ZpRendererGoldenFrameTest PRIVATE
    VIEW_GOLDEN_FOLDER="${CMAKE_CURRENT_SOURCE_DIR}/view/tests/golden" KEL11_D3D_FILE="$<TARGET_FILE:kel11_d3d>")
endif()

# The preferences sheet's pages, drawn and compared with golden PNGs.
if(TARGET dashboard_ZpPrefSheetGoldenTest)
  target_compile_definitions(dashboard_ZpPrefSheetGoldenTest PRIVATE
    PREFS_GOLDEN_FOLDER="${CMAKE_CURRENT_SOURCE_DIR}/view/prefs/tests/golden")
endif()
# The sheet on a real X server of the test's own.
if(HALVORN_XVFB AND TARGET view_testsupport)
  halvorn_add_test(dashboard_ZpPrefSheetX11Test LABEL dashboard
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/view/prefs/tests/x11/ZpPrefSheetX11Test.cpp
    LIBS hv10_main view_testsupport
    WRAPPER ${HALVORN_XVFB})
  target_include_directories(dashboard_ZpPrefSheetX11Test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/view/prefs/tests)
  target_compile_definitions(dashboard_ZpPrefSheetX11Test PRIVATE
    PREFS_GOLDEN_FOLDER="${CMAKE_CURRENT_SOURCE_DIR}/view/prefs/tests/golden")
endif()

# The dashboard's pictures: its golden folder, and the graphics libraries it loads.
foreach(dashboard_test dashboard_ZpPanelGraphicsTest dashboard_ZpWin32ControlPanelTest dashboard_ZpControlPanelTest
    dashboard_ZpDashboardNavigationTest)
  if(TARGET ${dashboard_test})
    target_compile_definitions(${dashboard_test} PRIVATE
      DASHBOARD_GOLDEN="${CMAKE_CURRENT_SOURCE_DIR}/view/dashboard/tests/golden")
    target_include_directories(${dashboard_test} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/view/tests)
  endif()
endforeach()
# The strip driving the player's own navigator, on the headless scene of the navigation tests.
if(TARGET dashboard_ZpDashboardNavigationTest AND TARGET navigation_testsupport)
  target_link_libraries(dashboard_ZpDashboardNavigationTest PRIVATE navigation_testsupport)
  target_include_directories(dashboard_ZpDashboardNavigationTest PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/navigation/tests)
  add_dependencies(dashboard_ZpDashboardNavigationTest ${view_fixture_targets})
  foreach(back_end kel11_d3d kel11_d3dCaps kel11_norender)
    if(TARGET ${back_end})
      add_dependencies(dashboard_ZpDashboardNavigationTest ${back_end})
    endif()
  endforeach()
endif()
# The dashboard on a real X server of the test's own: its console window and its cursors
# (XFixes reads back the cursor the server shows).
find_package(X11)
if(HALVORN_XVFB AND TARGET view_testsupport AND TARGET X11::Xtst AND TARGET X11::Xfixes)
  halvorn_add_test(dashboard_ZpDashboardX11Test LABEL dashboard
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/view/dashboard/tests/x11/ZpDashboardX11Test.cpp
    LIBS hv10_main view_testsupport X11::X11 X11::Xtst X11::Xfixes
    WRAPPER ${HALVORN_XVFB})
  target_include_directories(dashboard_ZpDashboardX11Test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/view/tests)
  target_compile_definitions(dashboard_ZpDashboardX11Test PRIVATE
    DASHBOARD_GOLDEN="${CMAKE_CURRENT_SOURCE_DIR}/view/dashboard/tests/golden")
  add_dependencies(dashboard_ZpDashboardX11Test ${view_fixture_targets})
endif()

# It counts the allocations of its own process, through a replaced operator new.
set_target_properties(view_ZpRendererReuseTest PROPERTIES HALVORN_TEST_ALONE ON)
