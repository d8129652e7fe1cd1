# Included from engine/extra.cmake in the engine folder's scope, after hv10_main exists.
# Generates the built-in prototype text at build time from its template and the URN
# prefix in BuiltinUrn.h, and compiles it into hv10_main (ZpBuiltinProtos.cpp).
set(builtin_protos_out ${CMAKE_CURRENT_BINARY_DIR}/resources)
set(builtin_protos_src ${CMAKE_CURRENT_SOURCE_DIR}/resources)
add_custom_command(
  OUTPUT ${builtin_protos_out}/PROTOS_FILE.wrl ${builtin_protos_out}/ZpBuiltinProtosText.h
  COMMAND ${CMAKE_COMMAND}
    -DURN_HEADER=${builtin_protos_src}/BuiltinUrn.h
    -DTEMPLATE=${builtin_protos_src}/PROTOS_FILE.wrl.in
    -DOUT_TEXT=${builtin_protos_out}/PROTOS_FILE.wrl
    -DOUT_HEADER=${builtin_protos_out}/ZpBuiltinProtosText.h
    -P ${builtin_protos_src}/GenerateBuiltinProtos.cmake
  DEPENDS ${builtin_protos_src}/BuiltinUrn.h ${builtin_protos_src}/PROTOS_FILE.wrl.in
    ${builtin_protos_src}/GenerateBuiltinProtos.cmake
  COMMENT "Generating the built-in prototype text"
  VERBATIM)
# Listing the generated header as a source makes it exist before any hv10_main object
# is compiled.
target_sources(hv10_main PRIVATE ${builtin_protos_out}/ZpBuiltinProtosText.h)
target_include_directories(hv10_main PRIVATE ${builtin_protos_out})
