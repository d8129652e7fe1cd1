# What `cmake --install` puts under the prefix, in the build tree's own layout, so that the
# installed player finds everything relative to itself: bin/halvorn (RUNPATH $ORIGIN/../lib),
# lib/ with every library the player links or loads by name (layers, control, authoring
# server, back-ends, plug-ins, the image format database), share/halvorn/ with its data
# (found as lib/../share/halvorn), include/halvorn/ with the public headers of the control
# and the authoring interface, and the CMake package and pkg-config files through which an
# outside program builds against them.

# Every shared library and plug-in of the tree but those of tests, benchmarks and fuzzing
# (by name, folder or sources), and those built away from lib/ (stand-ins that tests put in
# front of the real ones).
function(halvorn_collect_libraries directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  set(found)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "SHARED_LIBRARY" AND NOT type STREQUAL "MODULE_LIBRARY")
      continue()
    endif()
    get_target_property(source ${target} SOURCE_DIR)
    get_target_property(output ${target} LIBRARY_OUTPUT_DIRECTORY)
    get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
    get_target_property(files ${target} SOURCES)
    # Paths within the tree: a clone in a folder named tests or fuzz keeps its libraries, and
    # so does a library with sources generated in a build tree made in such a folder.
    file(RELATIVE_PATH source ${CMAKE_SOURCE_DIR} ${source})
    set(relative_files)
    foreach(file ${files})
      if(IS_ABSOLUTE "${file}")
        cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${file}" NORMALIZE generated)
        if(generated)
          file(RELATIVE_PATH file ${CMAKE_BINARY_DIR} ${file})
        else()
          file(RELATIVE_PATH file ${CMAKE_SOURCE_DIR} ${file})
        endif()
      endif()
      list(APPEND relative_files "${file}")
    endforeach()
    if(target MATCHES "test|fixture|fuzz|bench|alloccount" OR "/${source}" MATCHES "/(tests|bench|fuzz)(/|$)"
       OR relative_files MATCHES "(^|;|/)tests/"
       OR (output AND NOT output STREQUAL "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}") OR excluded)
      continue()
    endif()
    list(APPEND found ${target})
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    halvorn_collect_libraries(${subdirectory} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

halvorn_collect_libraries(${CMAKE_SOURCE_DIR} halvorn_installed_libraries)
install(TARGETS halvorn RUNTIME DESTINATION bin)
install(TARGETS ${halvorn_installed_libraries} LIBRARY DESTINATION lib)
if(TARGET hvpl_format_database)
  install(FILES ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/hvpl_database DESTINATION lib)
endif()
# Building the player builds everything installed with it (what it loads by name, the
# authoring server its control loads for a host among them): a tree that built only the
# player, as scripts/run.sh builds it, installs.
add_dependencies(halvorn ${halvorn_installed_libraries})
if(TARGET hvpl_format_database)
  add_dependencies(halvorn hvpl_format_database)
endif()
if(TARGET authoring_InstalledClientTest)
  add_dependencies(authoring_InstalledClientTest halvorn)
endif()

# The public headers: the control's and the authoring server's type libraries, the
# navigation service a host offers for links, and the platform headers these and a host's
# window, message loop and object model calls need.
install(FILES
  ${CMAKE_SOURCE_DIR}/control/AXHVPLib.h
  ${CMAKE_SOURCE_DIR}/authoring/HVPRORARALib.h
  ${CMAKE_SOURCE_DIR}/platform/urlmon/ZuNavigationHost.h
  ${CMAKE_SOURCE_DIR}/platform/com/ZcCom.h
  ${CMAKE_SOURCE_DIR}/platform/com/ZcDispatch.h
  ${CMAKE_SOURCE_DIR}/platform/com/ZcGuid.h
  ${CMAKE_SOURCE_DIR}/platform/com/ZcModule.h
  ${CMAKE_SOURCE_DIR}/platform/com/ZcOleControl.h
  ${CMAKE_SOURCE_DIR}/platform/com/ZcResults.h
  ${CMAKE_SOURCE_DIR}/platform/com/ZcStorage.h
  ${CMAKE_SOURCE_DIR}/platform/com/ZcText.h
  ${CMAKE_SOURCE_DIR}/platform/com/ZcUnknown.h
  ${CMAKE_SOURCE_DIR}/platform/com/ZcVariant.h
  ${CMAKE_SOURCE_DIR}/platform/win32/ZsDialogTypes.h
  ${CMAKE_SOURCE_DIR}/platform/win32/ZsWin32.h
  ${CMAKE_SOURCE_DIR}/platform/win32/ZsWin32Types.h
  DESTINATION include/halvorn)

include(CMakePackageConfigHelpers)
set(halvorn_package_dir ${CMAKE_BINARY_DIR}/package)
configure_file(${CMAKE_SOURCE_DIR}/cmake/package/HalvornConfig.cmake ${halvorn_package_dir}/HalvornConfig.cmake @ONLY)
write_basic_package_version_file(${halvorn_package_dir}/HalvornConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
configure_file(${CMAKE_SOURCE_DIR}/cmake/package/halvorn.pc.in ${halvorn_package_dir}/halvorn.pc @ONLY)
install(FILES ${halvorn_package_dir}/HalvornConfig.cmake ${halvorn_package_dir}/HalvornConfigVersion.cmake
  DESTINATION lib/cmake/Halvorn)
install(FILES ${halvorn_package_dir}/halvorn.pc DESTINATION lib/pkgconfig)
