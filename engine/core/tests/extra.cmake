# Included by engine/CMakeLists.txt after the core tests are created.

# Scene time end to end runs a scene in the headless host container.
if(TARGET core_ZpSceneTimeTest AND TARGET halvorn_host)
  target_link_libraries(core_ZpSceneTimeTest PRIVATE halvorn_host)
endif()
