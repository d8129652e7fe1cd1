#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class VbString;
class ZpExternProtoClient;

// Built-in URNs: kBuiltinUrnPrefix (BuiltinUrn.h), then optionally "/" and a library
// name, then optionally "#" and a name; the entry point is "create" + the name. No
// library part means the engine ("__default__").
struct ZpBuiltinUrn {
  enum class Form {
    NotBuiltin,  // does not begin with the prefix
    Malformed,   // something other than "/" or "#" follows the prefix
    BadLibrary,  // the library part is not a plain library name
    Valid,
  };

  Form form = Form::NotBuiltin;
  std::string library;  // "__default__" for the engine
  std::string name;     // the text after "#"
  bool hasName = false;

  static bool hasPrefix(std::string_view url);
  static ZpBuiltinUrn split(std::string_view url);
  // "create" + name.
  static std::string entryName(std::string_view name);
  // A built-in URN naming library (empty or "__default__": the engine) and name.
  static std::string make(std::string_view library, std::string_view name);
  // Non-empty, with no '/', '\\' or "..": a name, not a path.
  static bool isPlainLibraryName(std::string_view library);

  // Resolves url for client: when it is a built-in URN whose entry of kind the
  // library offers, client receives the proc and the answer is 1. Otherwise 0:
  // not a built-in URN (silently), malformed (warning 0x80000689), a library named
  // with a path (error, nothing loaded) or no such entry (logged by the library).
  static uint32_t resolve(VbString const& url, uint32_t kind, ZpExternProtoClient* client);
};
