#include "ZpURLText.h"

#include <string>

namespace {

// Outer white space of any kind is dropped; inside, only the space is rewritten.
bool isOuterBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool startsWith(std::string const& text, char const* prefix) { return text.rfind(prefix, 0) == 0; }

// Folds "dir/../" segments. Answers false when it met a ".." it cannot fold (at the very
// start, not written as "/../", or with no directory before it): the text is left as it
// stands from there on.
bool foldDotSegments(std::string& text) {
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

  if (foldDotSegments(text) && startsWith(text, "http://") && text.find('/', 7) == std::string::npos) text += '/';

  if (text == original) return false;
  url = VbString(text);
  return true;
}

bool hasURLScheme(VbString const& url) {
  std::string const& text = url.str();
  size_t i = 0;
  while (i < text.size()) {
    char const c = text[i];
    bool const schemeChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                            c == '-' || c == '.';
    if (!schemeChar) break;
    ++i;
  }
  return i > 0 && i < text.size() && text[i] == ':';
}
