#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A test world written as folder/NAME.wrl: the header, its tags, then its text.
inline std::filesystem::path taggedWorld(std::filesystem::path const& folder, std::string const& name,
                                         std::string const& tags, std::string const& body) {
  std::filesystem::path const world = folder / (name + ".wrl");
  std::ofstream(world, std::ios::binary) << "#VRML V2.0 utf8\n" << tags << body;
  return world;
}

// The values of a test world's "# TAG: VALUE" comment lines, in order, each without the
// quotes around it. A compressed world's tags are in a file beside it, WORLD.tags.
inline std::vector<std::string> worldTags(std::filesystem::path const& world, std::string const& tag) {
  std::filesystem::path const side = world.string() + ".tags";
  std::ifstream in(std::filesystem::exists(side) ? side : world);
  std::vector<std::string> found;
  std::string const prefix = "# " + tag + ": ";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::string value = line.substr(prefix.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    found.push_back(value);
  }
  return found;
}
