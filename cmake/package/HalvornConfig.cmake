# The installed player for programs that host its control and drive worlds through the
# authoring interface: find_package(Halvorn) gives
#   Halvorn::host       the headers and the layers a host links (object model, windows);
#   Halvorn::control    the player control library (registered by its DllRegisterServer);
#   Halvorn::authoring  the authoring server the control loads;
#   Halvorn_PLAYER      the player command.
# Everything is found relative to this file, so the prefix may be moved as a whole.
include(CMakeFindDependencyMacro)
find_dependency(Threads)

get_filename_component(_halvorn_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(Halvorn_INCLUDE_DIRS "${_halvorn_prefix}/include/halvorn")
set(Halvorn_LIBRARY_DIR "${_halvorn_prefix}/lib")
set(Halvorn_PLAYER "${_halvorn_prefix}/bin/halvorn")

foreach(_halvorn_library win32:halvorn_win32 com:halvorn_com control:hv10_axuzp authoring:hv10_rorara)
  string(REPLACE ":" ";" _halvorn_library "${_halvorn_library}")
  list(GET _halvorn_library 0 _halvorn_name)
  list(GET _halvorn_library 1 _halvorn_file)
  if(NOT TARGET Halvorn::${_halvorn_name})
    add_library(Halvorn::${_halvorn_name} SHARED IMPORTED)
    set_target_properties(Halvorn::${_halvorn_name} PROPERTIES
      IMPORTED_LOCATION "${_halvorn_prefix}/lib/lib${_halvorn_file}.so"
      IMPORTED_SONAME "lib${_halvorn_file}.so")
  endif()
endforeach()
set_target_properties(Halvorn::win32 PROPERTIES INTERFACE_LINK_LIBRARIES Threads::Threads)
set_target_properties(Halvorn::com PROPERTIES INTERFACE_LINK_LIBRARIES Halvorn::win32)
if(NOT TARGET Halvorn::host)
  add_library(Halvorn::host INTERFACE IMPORTED)
  set_target_properties(Halvorn::host PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${Halvorn_INCLUDE_DIRS}"
    INTERFACE_COMPILE_FEATURES cxx_std_20
    INTERFACE_LINK_LIBRARIES Halvorn::com)
endif()

foreach(_halvorn_file "${Halvorn_INCLUDE_DIRS}/AXHVPLib.h" "${Halvorn_INCLUDE_DIRS}/HVPRORARALib.h"
        "${_halvorn_prefix}/lib/libhalvorn_com.so" "${_halvorn_prefix}/lib/libhv10_axuzp.so" "${Halvorn_PLAYER}")
  if(NOT EXISTS "${_halvorn_file}")
    set(Halvorn_FOUND FALSE)
    set(Halvorn_NOT_FOUND_MESSAGE "the installation under ${_halvorn_prefix} lacks ${_halvorn_file}")
  endif()
endforeach()
unset(_halvorn_prefix)
unset(_halvorn_library)
unset(_halvorn_name)
unset(_halvorn_file)
