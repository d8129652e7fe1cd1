# Included by engine/CMakeLists.txt after the loading tests are created.
if(TARGET loading_ZpWorldFilesTest)
  target_compile_definitions(loading_ZpWorldFilesTest PRIVATE
    HALVORN_TEST_WORLDS_DIR="${CMAKE_SOURCE_DIR}/tests/worlds")
endif()
if(TARGET loading_ZpParserRegressionTest)
  target_compile_definitions(loading_ZpParserRegressionTest PRIVATE
    HALVORN_PARSER_REGRESSIONS_DIR="${CMAKE_SOURCE_DIR}/fuzz/parser/regressions")
endif()
