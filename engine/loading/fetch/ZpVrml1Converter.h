#pragma once

#include <string>

// The converter library's export; its definition includes this header too, so the two
// cannot drift apart.
extern "C" int vrml_converter(char const* input, char const* output);

// Hands a VRML 1.0 file to the converter library, loaded by name for each conversion and
// unloaded again. The library exports vrml_converter(input path, output path), 0 when
// it converted.
class ZpVrml1Converter {
public:
  static constexpr char const* kDefaultLibrary = "hv10_vrml1to2";

  enum class Result { Converted, NotInstalled, Failed };

  // NotInstalled when the library cannot be loaded; Failed when it is no converter or
  // did not convert input into output.
  static Result convert(std::string const& library, char const* input, char const* output);
};
