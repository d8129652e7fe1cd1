# Included by engine/CMakeLists.txt after the core tests are created. (The scene-time test
# also runs in the headless host container; player/CMakeLists.txt links it there.)
