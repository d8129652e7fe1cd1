#pragma once

#include "VbString.h"

// Text rules for URLs, shared by base-URL bookkeeping and URL expansion.

// Cleans a URL in place: outer blanks dropped, '\' made '/', inner blanks kept in file:
// URLs and written "%20" elsewhere, "dir/../" segments folded, and a bare "http://host"
// given its '/'. data:, javascript: and vrmlscript: texts are left alone. Answers
// whether the text changed.
bool normalizeURL(VbString& url);

// Whether the URL names its scheme: one or more letters, digits, '+', '-' or '.', then
// ':'. Only such URLs are absolute; "a:b" style names inside a path are not.
bool hasURLScheme(VbString const& url);
