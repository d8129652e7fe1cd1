/*
 * Splits "urn:vrml:authority:path" at its colons and judges whether the path stays relative and
 * free of ".." parts.
 */
#include "ZpURN.h"

ZpURN::Form ZpURN::parse(std::string_view urn, std::string& authority, std::string& path) {
  constexpr std::string_view scheme = "urn:";
  if (urn.substr(0, scheme.size()) != scheme) return Form::kMalformed;
  std::string_view rest = urn.substr(scheme.size());
  size_t afterNamespace = rest.find(':');
  if (afterNamespace == std::string_view::npos) return Form::kMalformed;
  size_t afterAuthority = rest.find(':', afterNamespace + 1);
  if (afterAuthority == std::string_view::npos) return Form::kMalformed;
  // Both colons are required first, so "urn:foo:bar" is malformed rather than of an unknown
  // namespace. The outputs are written only past this line, and also for kUnsafePath, so callers
  // must check the form.
  if (rest.substr(0, afterNamespace) != "vrml") return Form::kUnknownNamespace;
  authority.assign(rest.substr(afterNamespace + 1, afterAuthority - afterNamespace - 1));
  path.assign(rest.substr(afterAuthority + 1));
  if (authority.empty()) return Form::kMalformed;
  return isSafePath(path) ? Form::kOk : Form::kUnsafePath;
}

bool ZpURN::isSafePath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
  if (path.find(':') != std::string_view::npos) return false;
  if (path.find('\0') != std::string_view::npos) return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    // Only a whole part counts: "a/../b" is refused, "a..b" passes.
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}
