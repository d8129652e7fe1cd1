#include "ZpURLText.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Outer white space of any kind is dropped; inside, only the space is rewritten.
bool isOuterBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool startsWith(std::string const& text, char const* prefix) { return text.rfind(prefix, 0) == 0; }

bool isSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

// Length of the scheme before its ':', 0 when the text has none. A scheme starts with a
// letter: "2d:x.wrl" is a relative path.
size_t schemeLength(std::string const& text) {
  if (text.empty() || !((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'))) return 0;
  size_t i = 0;
  while (i < text.size() && isSchemeChar(text[i])) ++i;
  return i > 0 && i < text.size() && text[i] == ':' ? i : 0;
}

// A URL's five components (RFC 3986, appendix B), each with whether it is there at all.
struct Components {
  bool hasScheme = false;
  std::string scheme;
  bool hasAuthority = false;
  std::string authority;
  std::string path;
  bool hasQuery = false;
  std::string query;
  bool hasFragment = false;
  std::string fragment;

  explicit Components(std::string const& text) {
    size_t at = schemeLength(text);
    if (at > 0) {
      hasScheme = true;
      scheme = text.substr(0, at);
      ++at;
    }
    if (text.compare(at, 2, "//") == 0) {
      size_t const end = std::min(text.find_first_of("/?#", at + 2), text.size());
      hasAuthority = true;
      authority = text.substr(at + 2, end - at - 2);
      at = end;
    }
    size_t const pathEnd = std::min(text.find_first_of("?#", at), text.size());
    path = text.substr(at, pathEnd - at);
    at = pathEnd;
    if (at < text.size() && text[at] == '?') {
      size_t const end = std::min(text.find('#', at), text.size());
      hasQuery = true;
      query = text.substr(at + 1, end - at - 1);
      at = end;
    }
    if (at < text.size() && text[at] == '#') {
      hasFragment = true;
      fragment = text.substr(at + 1);
    }
  }

  std::string text() const {
    std::string out;
    if (hasScheme) out += scheme + ":";
    if (hasAuthority) out += "//" + authority;
    // Without an authority, a path that dot segments left starting "//" would read as
    // one: "/." keeps it a path.
    else if (path.compare(0, 2, "//") == 0) out += "/.";
    out += path;
    if (hasQuery) out += "?" + query;
    if (hasFragment) out += "#" + fragment;
    return out;
  }
};

// Removes "." and ".." segments (RFC 3986, section 5.2.4): a ".." takes the segment before
// it away, and above the root it is dropped. A path ending in one of them ends in '/'. A
// path without dot segments comes back as it was.
std::string removeDotSegments(std::string const& path) {
  bool const rooted = !path.empty() && path[0] == '/';
  std::vector<std::string> segments;
  size_t start = rooted ? 1 : 0;
  bool endsInDir = false;
  for (;;) {
    size_t const slash = path.find('/', start);
    std::string const segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    bool const last = slash == std::string::npos;
    endsInDir = false;
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      endsInDir = true;
    } else if (segment == ".") {
      endsInDir = true;
    } else {
      segments.push_back(segment);
    }
    if (last) break;
    start = slash + 1;
  }
  if (endsInDir) segments.emplace_back();
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < segments.size(); ++i) out += (i > 0 ? "/" : "") + segments[i];
  return out;
}

// Folds "dir/../" segments of a relative text. Answers false when it met a ".." it cannot
// fold (at the very start, not written as "/../", or with no directory before it): the
// text is left as it stands from there on.
bool foldRelativeDotSegments(std::string& text) {
  for (;;) {
    size_t const dots = text.find("..");
    if (dots == std::string::npos) return true;
    if (dots == 0 || text[dots - 1] != '/' || dots + 2 >= text.size() || text[dots + 2] != '/') return false;
    if (dots < 2) return false;
    size_t const parent = text.rfind('/', dots - 2);
    if (parent == std::string::npos) return false;
    text.erase(parent + 1, dots + 3 - (parent + 1));
  }
}

// The path of the base with its last segment replaced by the reference's (section 5.2.3).
std::string mergePaths(Components const& base, std::string const& reference) {
  if (base.hasAuthority && base.path.empty()) return "/" + reference;
  size_t const slash = base.path.rfind('/');
  return slash == std::string::npos ? reference : base.path.substr(0, slash + 1) + reference;
}

}  // namespace

bool normalizeURL(VbString& url) {
  std::string const& original = url.str();
  if (original.empty() || startsWith(original, "data:") || startsWith(original, "javascript:") ||
      startsWith(original, "vrmlscript:"))
    return false;
  bool const isFile = startsWith(original, "file:");

  size_t first = 0;
  size_t last = original.size();
  while (first < last && isOuterBlank(original[first])) ++first;
  while (last > first && isOuterBlank(original[last - 1])) --last;

  std::string text;
  text.reserve(last - first);
  for (size_t i = first; i < last; ++i) {
    char const c = original[i];
    if (c == '\\') text += '/';
    else if (c == ' ' && !isFile) text += "%20";
    else text += c;
  }

  if (schemeLength(text) > 0) {
    Components parts(text);
    parts.path = removeDotSegments(parts.path);
    if (parts.scheme == "http" && parts.hasAuthority && parts.path.empty()) parts.path = "/";
    text = parts.text();
  } else if (text.compare(0, 2, "//") != 0) {
    // Only the path: a ".." of the query or fragment is no segment. A text starting "//"
    // names its host first; its path is folded once joined.
    size_t const pathEnd = std::min(text.find_first_of("?#"), text.size());
    std::string path = text.substr(0, pathEnd);
    foldRelativeDotSegments(path);
    // "/./../x" would fold to "//x", which names the host "x": such a path is left whole.
    if (path.compare(0, 2, "//") != 0) text = path + text.substr(pathEnd);
  }

  if (text == original) return false;
  url = VbString(text);
  return true;
}

bool isRelativeFileURL(std::string const& url) {
  return startsWith(url, "file:") && url.size() > 5 && url[5] != '/';
}

bool hasURLScheme(VbString const& url) { return schemeLength(url.str()) > 0; }

std::string resolveURL(std::string const& base, std::string const& reference) {
  Components const ref(reference);
  if (ref.hasScheme) {
    Components target = ref;
    target.path = removeDotSegments(target.path);
    return target.text();
  }
  Components target(base);
  target.hasFragment = ref.hasFragment;
  target.fragment = ref.fragment;
  if (ref.hasAuthority) {
    target.hasAuthority = true;
    target.authority = ref.authority;
    target.path = removeDotSegments(ref.path);
    target.hasQuery = ref.hasQuery;
    target.query = ref.query;
    return target.text();
  }
  if (ref.path.empty()) {
    if (ref.hasQuery) {
      target.hasQuery = true;
      target.query = ref.query;
    }
    return target.text();
  }
  target.path = removeDotSegments(ref.path[0] == '/' ? ref.path : mergePaths(target, ref.path));
  target.hasQuery = ref.hasQuery;
  target.query = ref.query;
  return target.text();
}
