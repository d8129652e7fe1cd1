#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace geometrytest {

// The warning lines of a captured log ("[warning 0x80000631] text"), in order.
inline std::vector<std::string> warningLines(std::string const& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("[warning ", 0) == 0) lines.push_back(line);
  return lines;
}

}  // namespace geometrytest
