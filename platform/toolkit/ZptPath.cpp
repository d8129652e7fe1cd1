/*
 * Splits a path at its last slash and writes it as a URL, working on the text alone; only a
 * relative path makes it ask the system for the working folder.
 */
#include "ZptPath.h"

#include <unistd.h>

#include <climits>

ZptPath* ZptPath::create(const char* text) { return new ZptPath(text); }

std::string ZptPath::getFileName() const {
    size_t slash = text_.rfind('/');
    return slash == std::string::npos ? text_ : text_.substr(slash + 1);
}

std::string ZptPath::getDirectory() const {
    size_t slash = text_.rfind('/');
    if (slash == std::string::npos) return "";
    // Cutting at position 0 would leave an empty text, which already means that there is no
    // folder.
    if (slash == 0) return "/";
    return text_.substr(0, slash);
}

std::string ZptPath::getUrl() const {
    std::string full = text_;
    if (!isAbsolute()) {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd)) {
            std::string base = cwd;
            // The root folder already ends in a slash, so adding another would double it.
            full = base == "/" ? "/" + text_ : base + "/" + text_;
        }
    }
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // Bytes are taken as unsigned so that values above 127 index the hex table correctly. A space,
    // 0x20, becomes %20, and each byte of a multi-byte character is encoded separately.
    for (unsigned char c : full) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.' || c == '~' || c == '/';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}
