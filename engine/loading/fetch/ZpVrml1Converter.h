#pragma once

#include <string>

// Hands a VRML 1.0 file to the converter library, loaded by name for each conversion and
// unloaded again. The library exports vrml_converter(input path, output path), 0 when
// it converted.
class ZpVrml1Converter {
public:
  static constexpr char const* kDefaultLibrary = "hv10_vrml1to2";

  // True when the library was found and converted input into output.
  static bool convert(std::string const& library, char const* input, char const* output);
};
