# cmake -DSOURCE_DIR=<tree> -P CheckLayers.cmake
# Fails when a source file includes a header of a layer above its own. From the bottom:
#   0 platform/ (but platform/imageformats, the image library's format plug-ins, is level 1)
#   1 image/ and media/
#   2 engine/
#   3 render_d3d/ (the back-end plug-in)
#   4 javascript/, control/, authoring/ and player/
# Includes are by basename (each folder of headers is on the include path), so a quoted
# include is resolved to the one header of that name in the tree; header names must be unique.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckLayers: SOURCE_DIR is required")
endif()

set(layer_folders platform image media engine render_d3d dshow javascript control authoring player)

function(layer_of path out)
  if(path MATCHES "^platform/imageformats/")
    set(level 1)
  elseif(path MATCHES "^platform/")
    set(level 0)
  elseif(path MATCHES "^(image|media)/")
    set(level 1)
  elseif(path MATCHES "^engine/")
    set(level 2)
  elseif(path MATCHES "^(render_d3d|dshow)/")
    set(level 3)
  elseif(path MATCHES "^(javascript|control|authoring|player)/")
    set(level 4)
  else()
    set(level "")
  endif()
  set(${out} ${level} PARENT_SCOPE)
endfunction()

set(headers)
set(sources)
foreach(folder ${layer_folders})
  if(IS_DIRECTORY ${SOURCE_DIR}/${folder})
    file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.hpp)
    list(APPEND headers ${found})
    file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.hpp
      ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.cc ${SOURCE_DIR}/${folder}/*.c)
    list(APPEND sources ${found})
  endif()
endforeach()

set(failures 0)
foreach(header ${headers})
  get_filename_component(name ${header} NAME)
  if(DEFINED where_${name})
    message("${header}: a second header named ${name} (also ${where_${name}}); includes by name need unique names")
    math(EXPR failures "${failures} + 1")
  else()
    set(where_${name} ${header})
  endif()
endforeach()

foreach(source ${sources})
  layer_of(${source} level)
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
    get_filename_component(name "${included}" NAME)
    if(NOT DEFINED where_${name})
      continue()  # generated, or outside the layers
    endif()
    set(header ${where_${name}})
    layer_of(${header} header_level)
    # The engine's tests may run end to end in the player's host container, which
    # player/CMakeLists.txt links them with.
    if(source MATCHES "^engine/(.*/)?tests/" AND header MATCHES "^player/")
      continue()
    endif()
    if(header_level GREATER level)
      message("${source}: includes \"${included}\" (${header}), from a layer above its own")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()

list(LENGTH sources checked)
if(failures GREATER 0)
  message(FATAL_ERROR "CheckLayers: ${failures} problem(s) in ${checked} files")
endif()
message("CheckLayers: ${checked} files, every include from the file's own layer or below")
