# Included by engine/CMakeLists.txt after the sensors tests are created. They drive the
# render window of the view tests' headless scene and record at its navigator; one world
# comes from tests/worlds.
target_link_libraries(sensors_testsupport PUBLIC view_testsupport)
foreach(sensors_test ${engine_tests_sensors})
  target_compile_definitions(${sensors_test} PRIVATE HALVORN_TEST_WORLDS_DIR="${CMAKE_SOURCE_DIR}/tests/worlds")
  add_dependencies(${sensors_test} ${view_fixture_targets})
endforeach()

# Frames are drawn on the installed back-end, loaded by name.
set(sensors_back_ends)
foreach(back_end kel11_d3d kel11_d3dCaps)
  if(TARGET ${back_end})
    list(APPEND sensors_back_ends ${back_end})
  endif()
endforeach()
foreach(sensors_test ${engine_tests_sensors})
  if(sensors_back_ends)
    add_dependencies(${sensors_test} ${sensors_back_ends})
  endif()
endforeach()

# The same input from an X server of the test's own, through XTest.
find_package(X11 REQUIRED)
if(HALVORN_XVFB AND TARGET X11::Xtst)
  halvorn_add_test(sensors_ZpSensorX11Test LABEL sensors SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/nodes/sensors/tests/x11/ZpSensorX11Test.cpp
    LIBS hv10_main sensors_testsupport X11::X11 X11::Xtst WRAPPER ${HALVORN_XVFB})
  target_include_directories(sensors_ZpSensorX11Test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/nodes/sensors/tests)
  add_dependencies(sensors_ZpSensorX11Test ${view_fixture_targets} ${sensors_back_ends})
else()
  message(WARNING "Xvfb or libxtst-dev missing: sensor input from an X server is not tested")
endif()

# The ProximitySensor's events are watched through the binding tests' recorder.
target_link_libraries(sensors_ZpProximitySensorTest PRIVATE environment_testsupport)
target_include_directories(sensors_ZpProximitySensorTest PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/nodes/environment/tests/support)

# Worlds with sensors are walked through with the navigation tests' scene.
target_link_libraries(sensors_ZpSensorWorldTest PRIVATE navigation_testsupport)
target_include_directories(sensors_ZpSensorWorldTest PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/navigation/tests/support)
target_link_libraries(sensors_ZpVisibilitySensorTest PRIVATE environment_testsupport)
target_include_directories(sensors_ZpVisibilitySensorTest PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/nodes/environment/tests/support)

# The pointing-device sensors are driven by a scripted event handler through the picking
# tests' fake view, beside the behaviour tests' nodes.
target_link_libraries(sensors_testsupport PUBLIC grouping_testsupport)

# Worlds whose sensors are touched through the window are walked with the navigation tests'
# scene, and the dragged block is compared with its picture in tests/worlds/golden.
target_link_libraries(sensors_ZpPointingSensorWorldTest PRIVATE navigation_testsupport)
target_include_directories(sensors_ZpPointingSensorWorldTest PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/navigation/tests/support)
