#pragma once
// Text operations on URLs: schemes, "%" escapes, file: URLs as paths, and relative
// references resolved against a base.
#include <string>

class ZuUrl {
public:
    // The scheme in lower case ("" when the text has none). A scheme is a letter followed by
    // letters, digits, "+", "-" or ".", then ":"; one letter alone is a drive, not a scheme.
    static std::string scheme(const std::string& url);
    // Every "%" followed by two hexadecimal digits becomes the byte they denote; any other
    // "%" is kept.
    static std::string unescape(const std::string& text);
    // The local path of a file: URL (file:/a, file:///a and file://localhost/a give /a),
    // unescaped and cut at its first "#"; false for any other URL or another host.
    static bool filePath(const std::string& url, std::string& path);
    // A reference resolved against an absolute base URL; a reference with a scheme stands
    // as it is.
    static std::string resolve(const std::string& base, const std::string& reference);
};
