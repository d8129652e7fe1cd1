# Engine build steps beyond the globbed sources; included by engine/CMakeLists.txt
# after hv10_main is created.
include(${CMAKE_CURRENT_SOURCE_DIR}/resources/BuiltinProtos.cmake)
