#pragma once

#include <string>
#include <string_view>

// A "urn:" URL of the form urn:namespace:authority:path. The path names a file below a
// folder the resource library lists for the authority, so it must stay below it.
class ZpURN {
public:
  enum class Form { kOk, kMalformed, kUnknownNamespace, kUnsafePath };

  static Form parse(std::string_view urn, std::string& authority, std::string& path);
  // Relative, not empty, no ".." part, no drive or scheme colon.
  static bool isSafePath(std::string_view path);
};
