# Included by engine/CMakeLists.txt after the core tests are created. (The scene-time test
# also runs in the headless host container; player/CMakeLists.txt links it there.)

# URL resolution decides which server a world's downloads go to.
if(TARGET core_ZpURLExpandTest)
  set_property(TEST core_ZpURLExpandTest APPEND PROPERTY LABELS control)
endif()
