# Included by engine/CMakeLists.txt after the loading tests are created.
foreach(worlds_test ZpWorldFilesTest ZpParserWarningTest)
  if(TARGET loading_${worlds_test})
    target_compile_definitions(loading_${worlds_test} PRIVATE HALVORN_TEST_WORLDS_DIR="${CMAKE_SOURCE_DIR}/tests/worlds")
  endif()
endforeach()
if(TARGET loading_ZpParserRegressionTest)
  target_compile_definitions(loading_ZpParserRegressionTest PRIVATE
    HALVORN_PARSER_REGRESSIONS_DIR="${CMAKE_SOURCE_DIR}/fuzz/parser/regressions")
endif()

# URN resolution: native libraries the tests load by name, and the built-in type table
# shared with the resources tests.
set(urn_test_libs ${CMAKE_BINARY_DIR}/tests/nativelibs)
function(urn_test_library target output)
  add_library(${target} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/loading/protos/tests/nativelibs/TestNativeLibrary.cpp)
  target_link_libraries(${target} PRIVATE hv10_main)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output} LIBRARY_OUTPUT_DIRECTORY ${urn_test_libs})
  target_compile_definitions(${target} PRIVATE ${ARGN})
endfunction()
if(TARGET loading_ZpNativeLibraryTest OR TARGET loading_ZpExternProtoTest)
  urn_test_library(loading_urn_mylib mylib TEST_LIBRARY_VERSION=1)
  urn_test_library(loading_urn_oldlib oldlib TEST_LIBRARY_VERSION=999)
  urn_test_library(loading_urn_plainlib plainlib)
  foreach(urn_test ZpNativeLibraryTest ZpExternProtoTest)
    if(TARGET loading_${urn_test})
      add_dependencies(loading_${urn_test} loading_urn_mylib loading_urn_oldlib loading_urn_plainlib)
      target_compile_definitions(loading_${urn_test} PRIVATE HALVORN_TEST_NATIVE_LIBS="${urn_test_libs}")
    endif()
  endforeach()
endif()
if(TARGET loading_ZpBuiltinTypesTest)
  target_link_libraries(loading_ZpBuiltinTypesTest PRIVATE resources_testsupport)
endif()

# Script languages: a stand-in JavaScript module that records every call. It is built
# under the module's own name into a folder of its own, never into lib/, so a real
# module there is not replaced; the tests put the folder on the library path (or leave
# it off to run without any module).
set(script_module_dir ${CMAKE_BINARY_DIR}/tests/scriptlang)
set(script_tests ZpLanguageManagerTest ZpScriptTest ZpScriptLoadTest)
set(script_tests_present FALSE)
foreach(script_test ${script_tests})
  if(TARGET loading_${script_test})
    set(script_tests_present TRUE)
  endif()
endforeach()
if(script_tests_present)
  add_library(loading_test_javascript MODULE ${CMAKE_CURRENT_SOURCE_DIR}/loading/tests/scriptlang/RecordingJavascript.cpp)
  target_link_libraries(loading_test_javascript PRIVATE hv10_main)
  set_target_properties(loading_test_javascript PROPERTIES OUTPUT_NAME hv10_javascript
    LIBRARY_OUTPUT_DIRECTORY ${script_module_dir})
  # The tests without module: a stand-in with no language entry, found before the real
  # module that lib/ may hold.
  set(no_script_module_dir ${CMAKE_BINARY_DIR}/tests/scriptlang-none)
  add_library(loading_test_no_javascript MODULE ${CMAKE_CURRENT_SOURCE_DIR}/loading/tests/scriptlang/NoLanguageModule.cpp)
  set_target_properties(loading_test_no_javascript PROPERTIES OUTPUT_NAME hv10_javascript
    LIBRARY_OUTPUT_DIRECTORY ${no_script_module_dir})
  foreach(script_test ${script_tests})
    if(TARGET loading_${script_test})
      add_dependencies(loading_${script_test} loading_test_javascript loading_test_no_javascript)
      target_compile_definitions(loading_${script_test} PRIVATE HALVORN_TEST_SCRIPT_MODULE_DIR="${script_module_dir}"
        HALVORN_TEST_NO_SCRIPT_MODULE_DIR="${no_script_module_dir}")
    endif()
  endforeach()
endif()

# Fetch tests: gzip goes through the installed format plug-ins; VRML 1.0 through a
# stand-in converter loaded by name.
set(loading_fetch_tests ZpFetchRequestTest ZpFetchSchemesTest ZpFetchGzipTest ZpFetchMultiStreamTest ZpFetchThreadsTest
  ZpFetchApplicationTest)
add_library(loading_test_vrml1to2 MODULE ${CMAKE_CURRENT_SOURCE_DIR}/loading/fetch/tests/plugins/TestVrml1Converter.cpp)
target_include_directories(loading_test_vrml1to2 PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/loading/fetch)
find_package(ZLIB)
foreach(fetch_test ${loading_fetch_tests})
  if(TARGET loading_${fetch_test})
    add_dependencies(loading_${fetch_test} loading_test_vrml1to2)
    if(TARGET hvpl_formats)
      add_dependencies(loading_${fetch_test} hvpl_formats)
    endif()
  endif()
endforeach()
if(TARGET loading_ZpFetchGzipTest AND ZLIB_FOUND)
  target_link_libraries(loading_ZpFetchGzipTest PRIVATE ZLIB::ZLIB)
  target_compile_definitions(loading_ZpFetchGzipTest PRIVATE
    HALVORN_TEST_WORLDS_DIR="${CMAKE_SOURCE_DIR}/tests/worlds")
endif()

# World loads: fixture worlds from tests/worlds, gzip through the installed format plug-ins.
if(TARGET loading_ZpWorldLoadTest)
  target_compile_definitions(loading_ZpWorldLoadTest PRIVATE HALVORN_TEST_WORLDS_DIR="${CMAKE_SOURCE_DIR}/tests/worlds")
  if(TARGET hvpl_formats)
    add_dependencies(loading_ZpWorldLoadTest hvpl_formats)
  endif()
endif()
