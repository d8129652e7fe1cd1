#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A machine registry hive written before the player runs, in the registry's own file
// format, for a configuration folder: what an earlier build or a damaged install left.
struct HiveValue {
  std::string name;
  std::string text;  // stored as it stands, without a terminating null
};
struct HiveKey {
  std::string path;  // below HKEY_LOCAL_MACHINE, with single backslashes
  std::vector<HiveValue> values;
};

// Value data as the hive stores it: two lower-case hex digits a byte.
inline std::string hiveHex(std::string const& text) {
  static char const digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) out += std::string{digits[c >> 4], digits[c & 15]};
  return out;
}

inline void writeMachineHive(std::filesystem::path const& config, std::vector<HiveKey> const& keys) {
  auto quoted = [](std::string const& text) {
    std::string out = "\"";
    for (char c : text) out += c == '\\' || c == '"' ? std::string("\\") + c : std::string(1, c);
    return out + "\"";
  };
  std::filesystem::create_directories(config / "registry");
  std::ofstream out(config / "registry" / "local_machine.hive");
  out << "halvorn-registry 1\n";
  for (HiveKey const& key : keys) {
    out << "key " << quoted(key.path) << "\n";
    for (HiveValue const& value : key.values) out << "value " << quoted(value.name) << " 1 " << hiveHex(value.text) << "\n";
  }
}
