#pragma once

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace geometrytest {

// The warning lines of a captured log ("[warning 0x80000631] text"), in order. Without
// withNodes, the node a warning ends by naming (", in IndexedFaceSet at line 4") is left
// out: the rows are about what is wrong; which node says it is checked with whole worlds.
inline std::vector<std::string> warningLines(std::string const& log, bool withNodes = false) {
  static std::regex const naming(", in [A-Za-z0-9_]+( '[^']*')? at line [0-9]+( of '.*')?$");
  std::vector<std::string> lines;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("[warning ", 0) == 0) lines.push_back(withNodes ? line : std::regex_replace(line, naming, ""));
  return lines;
}

}  // namespace geometrytest
