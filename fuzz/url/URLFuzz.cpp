// Joins a relative URL to an http, https or file: base the way a scene does (the base is
// added to a base-URL list, the reference expanded against it) and checks the result
// against libcurl's URL parser, which joins the same two texts on its own: the scheme, the
// host and the port must agree. Inputs libcurl refuses are no finding.
#include <curl/curl.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

#include "VbString.h"
#include "ZpBaseURLList.h"

namespace {

struct Handle {
  CURLU* url = curl_url();
  ~Handle() { curl_url_cleanup(url); }
  bool set(std::string const& text) { return curl_url_set(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK; }
  // The part, or "" when the URL has none; ports with their scheme's default filled in.
  // Hosts are compared decoded: libcurl writes a host's '%' as "%25" when it joins, and
  // leaves it when it only parses.
  std::string get(CURLUPart part) const {
    char* value = nullptr;
    unsigned const flags = CURLU_DEFAULT_PORT | (part == CURLUPART_HOST ? CURLU_URLDECODE : 0);
    if (curl_url_get(url, part, &value, flags) != CURLUE_OK) return {};
    std::string const text(value);
    curl_free(value);
    return text;
  }
};

// What a scene does to every URL text before it is joined: outer blanks dropped, '\' read
// as '/', and an inner space written %20 except in file: URLs. libcurl is given the texts
// so rewritten, so that these documented rules are not taken for faults.
std::string asTheSceneReads(std::string const& text) {
  size_t first = 0;
  size_t last = text.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  bool const isFile = text.compare(0, 5, "file:") == 0;
  std::string out;
  for (size_t i = first; i < last; ++i) {
    if (text[i] == '\\') out += '/';
    else if (text[i] == ' ' && !isFile) out += "%20";
    else out += text[i];
  }
  return out;
}

// libcurl reads "http:/x", "http:///x" (and a reference "///x") as the host "x": to RFC
// 3986 they have no authority or an empty one, and name no host to fetch from. Joins with
// such a base or reference are not compared.
bool noHttpAuthority(std::string const& text) {
  size_t at = 0;
  for (char const* scheme : {"http:", "https:"})
    if (strncasecmp(text.c_str(), scheme, std::strlen(scheme)) == 0) at = std::strlen(scheme);
  if (at == 0 && text.find(':') < text.find_first_of("/?#")) return false;
  if (at > 0 && text.compare(at, 2, "//") != 0) return true;
  return text.compare(at, 2, "//") == 0 && (text.size() == at + 2 || text.find_first_of("/?#", at + 2) == at + 2);
}

// libcurl takes a scheme of more than 40 characters for a path; RFC 3986 sets no limit.
bool longScheme(std::string const& text) {
  size_t i = 0;
  while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || std::strchr("+-.", text[i]))) ++i;
  return i > 40 && i < text.size() && text[i] == ':' && std::isalpha(static_cast<unsigned char>(text[0]));
}

// Whether the authority of url ("scheme://authority/...") holds a '%'.
bool escapedAuthority(std::string const& url) {
  size_t const start = url.find("://");
  if (start == std::string::npos) return false;
  size_t const end = url.find_first_of("/?#", start + 3);
  return url.substr(start + 3, end == std::string::npos ? std::string::npos : end - start - 3).find('%') !=
         std::string::npos;
}

[[noreturn]] void disagree(char const* what, std::string const& base, std::string const& reference,
                           std::string const& ours, std::string const& theirs) {
  std::fprintf(stderr, "url_fuzz: the %s differs\n  base      '%s'\n  reference '%s'\n  joined    '%s'\n  libcurl   '%s'\n",
               what, base.c_str(), reference.c_str(), ours.c_str(), theirs.c_str());
  std::abort();
}

char const* const kSchemes[] = {"http://", "https://", "file://", "HTTP://", "file:"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::string const base =
      std::string(kSchemes[in.ConsumeIntegralInRange<size_t>(0, std::size(kSchemes) - 1)]) +
      in.ConsumeRandomLengthString(256);
  std::string const reference = in.ConsumeRemainingBytesAsString();
  // Texts with a NUL end there for the scene and are refused by libcurl.
  if (base.find('\0') != std::string::npos || reference.find('\0') != std::string::npos) return 0;

  std::string const curlBase = asTheSceneReads(base);
  std::string const curlReference = asTheSceneReads(reference);
  if (noHttpAuthority(curlBase) || noHttpAuthority(curlReference) || longScheme(curlReference)) return 0;
  Handle theirs;
  if (!theirs.set(curlBase) || !theirs.set(curlReference)) return 0;

  ZpBaseURLList list;
  list.add(VbString(base));
  VbString joined;
  list.expand(VbString(reference), joined, 0);
  std::string const ours = joined.str();
  // The join of a reference of another scheme is that reference: only http(s) and file
  // results are checked.
  std::string const scheme = theirs.get(CURLUPART_SCHEME);
  if (scheme != "http" && scheme != "https" && scheme != "file") return 0;

  Handle read;
  std::string const expected = theirs.get(CURLUPART_URL);
  if (!read.set(ours)) {
    // libcurl refuses file: URLs that RFC 3986 allows (an empty or relative path), and
    // file: URLs are read without it: only http(s) joins must stay URLs it reads.
    if (scheme == "file") return 0;
    disagree("URL's validity", base, reference, ours, expected);
  }
  if (strcasecmp(read.get(CURLUPART_SCHEME).c_str(), scheme.c_str()) != 0)
    disagree("scheme", base, reference, ours, expected);
  // A host written with escapes ("8%2e0") is read two ways by libcurl: its parse decodes it
  // ("8.0"), its join decodes it and then reads an IPv4 shorthand ("8.0.0.0"). The scene
  // keeps such a host as written; it is not compared.
  if (escapedAuthority(ours)) return 0;
  if (strcasecmp(read.get(CURLUPART_HOST).c_str(), theirs.get(CURLUPART_HOST).c_str()) != 0)
    disagree("host", base, reference, ours, expected);
  if (read.get(CURLUPART_PORT) != theirs.get(CURLUPART_PORT)) disagree("port", base, reference, ours, expected);
  return 0;
}
