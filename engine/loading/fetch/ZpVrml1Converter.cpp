/*
 * Loads the library for a single conversion, looks up its export and turns the outcome into a
 * Result.
 */
#include "ZpVrml1Converter.h"

#include <memory>

#include "ZpLog.h"
#include "ZptLibrary.h"

ZpVrml1Converter::Result ZpVrml1Converter::convert(std::string const& library, char const* input,
                                                   char const* output) {
  // The pointer owns the library until return, so it is still loaded while proc runs.
  std::unique_ptr<ZptLibrary> loaded(ZptLibrary::open(library.c_str()));
  if (!loaded) {
    ZpLog::postTrace("VRML 1.0 converter library %s is not available", library.c_str());
    return Result::NotInstalled;
  }
  auto proc = reinterpret_cast<decltype(&vrml_converter)>(loaded->symbol("vrml_converter"));
  if (!proc) {
    ZpLog::postTrace("VRML 1.0 converter library %s has no vrml_converter", library.c_str());
    return Result::Failed;
  }
  return proc(input, output) == 0 ? Result::Converted : Result::Failed;
}
