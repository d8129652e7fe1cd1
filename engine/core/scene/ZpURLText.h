#pragma once

#include <string>

#include "VbString.h"

// Text rules for URLs, shared by base-URL bookkeeping and URL expansion.

// Cleans a URL in place: outer blanks dropped, '\' made '/', inner blanks kept in file:
// URLs and written "%20" elsewhere, dot segments removed, and a bare "http://host" given
// its '/'. In a URL with a scheme only the path is folded, as RFC 3986 does it: ".."
// never climbs above the path's root nor reaches the host, query or fragment. A relative
// text only has the "dir/../" segments of its path folded while a directory is left before
// them, and none when it starts with "//" and a host.
// data:, javascript: and vrmlscript: texts are left alone. Answers whether the text changed.
bool normalizeURL(VbString& url);

// Whether the URL names its scheme: a letter, then letters, digits, '+', '-' or '.', then
// ':'. Only such URLs are absolute; "a:b" style names inside a path are not.
bool hasURLScheme(VbString const& url);

// A "file:" URL whose path is relative ("file:x.wrl", "file:../x.wrl"): neither "//" and a
// host nor "/" follows the scheme.
bool isRelativeFileURL(std::string const& url);

// Resolves reference against base as RFC 3986 (section 5.2) does, with the base's scheme,
// host and port kept for every relative reference. A base without a scheme (a bare path)
// resolves the same way, as a path of its own.
std::string resolveURL(std::string const& base, std::string const& reference);
