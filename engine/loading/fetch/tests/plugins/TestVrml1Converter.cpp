// A stand-in converter for the fetch tests: replaces the VRML 1.0 header line, and fails
// for a file that says it is unconvertible.
#include <fstream>
#include <sstream>
#include <string>

#include "ZpVrml1Converter.h"

int vrml_converter(char const* input, char const* output) {
  std::ifstream in(input, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string body = text.str();
  if (body.rfind("#VRML V1.0", 0) != 0 || body.find("unconvertible") != std::string::npos) return 1;
  size_t lineEnd = body.find('\n');
  body = lineEnd == std::string::npos ? std::string() : body.substr(lineEnd + 1);
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << "#VRML V2.0 utf8\n# converted\n" << body;
  return out ? 0 : 1;
}
