#include "ZpParsedURL.h"

#include <strings.h>

#include <cstring>
#include <string_view>

ZpParsedURL::ZpParsedURL(VbString const& text) : url_(text) {
  int32_t const hash = url_.rfind('#');
  int32_t const question = url_.rfind('?');
  if (hash >= 0 && question >= 0) {
    if (hash < question) {
      fragment_ = url_.getSubString(hash + 1, question - 1);
      query_ = url_.getSubString(question + 1);
    } else {
      query_ = url_.getSubString(question + 1, hash - 1);
      fragment_ = url_.getSubString(hash + 1);
    }
  } else if (hash >= 0) {
    fragment_ = url_.getSubString(hash + 1);
  } else if (question >= 0) {
    query_ = url_.getSubString(question + 1);
  }

  // A query may hold '/', so the path ends where it starts; a fragment without a query
  // stays part of the path text.
  VbString const search(std::string_view(url_.str()).substr(0, question >= 0 ? static_cast<size_t>(question) : std::string_view::npos));
  int32_t const slash = search.rfind('/');
  // Without any '/' the whole URL is the file name; dropping the URL as well would make
  // a world opened by a bare file name lose its own address.
  directory_ = slash >= 0 ? url_.getSubString(0, slash) : VbString();
  fileName_ = url_.getSubString(slash + 1);

  char const* p = search.getString();
  while (*p == ' ' || *p == '\t') ++p;
  if (std::strncmp(p, "http://", 7) == 0) {
    char const* end = std::strchr(p + 7, '/');
    hostPart_ = end != nullptr ? VbString(p, static_cast<int32_t>(end - p)) : VbString(p);
  } else if (std::strncmp(p, "file:/", 6) == 0) {
    hostPart_ = "file:";
  }
  fromNetwork_ = strncasecmp(p, "http://", 7) == 0 || strncasecmp(p, "https://", 8) == 0;
}
