#pragma once

#include <string>
#include <vector>

namespace geometrytest {

// The calls of a back-end log without the objects' names ("texture2.setImage(...)" ->
// "setImage(...)"), for objects whose numbering depends on what was made before.
inline std::vector<std::string> calls(std::vector<std::string> const& log) {
  std::vector<std::string> out;
  for (std::string const& e : log) out.push_back(e.substr(e.find('.') + 1));
  return out;
}

}  // namespace geometrytest
