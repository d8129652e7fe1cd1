# Included by engine/CMakeLists.txt after the resources tests are created.
if(TARGET resources_TestWorldsTest)
  target_compile_definitions(resources_TestWorldsTest PRIVATE
    HALVORN_TEST_WORLDS_DIR="${CMAKE_SOURCE_DIR}/tests/worlds")
endif()
