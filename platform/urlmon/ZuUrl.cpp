/*
 * Works on URLs as plain text, without fetching or checking that anything exists. The scheme is
 * found first, and both file: paths and relative references are decided from it. Resolving cuts
 * the base into a prefix, a path and a query, joins the reference to the part it replaces and then
 * collapses the dot segments. Failure is told by an empty string or false, and no state is kept
 * between calls.
 */
#include "ZuUrl.h"

#include <cctype>
#include <vector>

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "a/./b/../c" forms collapsed, as a resolved path needs.
std::string removeDotSegments(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    bool leading = !path.empty() && path[0] == '/';
    if (leading) start = 1;
    std::string last;
    // The <= lets a path that ends in "/" yield one last empty segment, which keeps its trailing
    // slash.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        bool final = end == path.size();
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            // A closing ".." or "." names a directory, so an empty segment is added for the slash:
            // "/a/b/.." gives "/a/".
            if (final) parts.emplace_back();
        } else if (part == ".") {
            if (final) parts.emplace_back();
        } else {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out = leading ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    return out;
}

}  // namespace

std::string ZuUrl::scheme(const std::string& url) {
    if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return "";
    size_t i = 1;
    while (i < url.size()) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') break;
        ++i;
    }
    if (i >= url.size() || url[i] != ':' || i < 2) return "";
    std::string out = url.substr(0, i);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Works in one pass and does not look again at what it wrote: "%2541" becomes "%41", not "A".
std::string ZuUrl::unescape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool ZuUrl::filePath(const std::string& url, std::string& path) {
    if (scheme(url) != "file") return false;
    // "file:" has five characters, in whatever case it was written.
    std::string rest = url.substr(5);
    size_t hash = rest.find('#');
    if (hash != std::string::npos) rest.resize(hash);
    if (rest.compare(0, 2, "//") == 0) {
        size_t slash = rest.find('/', 2);
        std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        if (!host.empty() && host != "localhost") return false;
        rest = slash == std::string::npos ? "/" : rest.substr(slash);
    }
    // A relative form such as "file:a" is refused; path is written only on success.
    if (rest.empty() || rest[0] != '/') return false;
    path = unescape(rest);
    return true;
}

std::string ZuUrl::resolve(const std::string& base, const std::string& reference) {
    if (!scheme(reference).empty()) return reference;
    std::string baseScheme = scheme(base);
    if (baseScheme.empty()) return reference;
    // Such a reference brings its own host and takes only the scheme from the base.
    if (reference.compare(0, 2, "//") == 0) return baseScheme + ":" + reference;

    // Split the base into scheme:, //authority, path (query and fragment dropped).
    size_t afterScheme = baseScheme.size() + 1;
    size_t pathStart = afterScheme;
    if (base.compare(afterScheme, 2, "//") == 0) {
        pathStart = base.find_first_of("/?#", afterScheme + 2);
        if (pathStart == std::string::npos) pathStart = base.size();
    }
    std::string prefix = base.substr(0, pathStart);
    size_t pathEnd = base.find_first_of("?#", pathStart);
    std::string basePath = base.substr(pathStart, pathEnd == std::string::npos ? std::string::npos : pathEnd - pathStart);
    std::string baseQuery;
    if (pathEnd != std::string::npos && base[pathEnd] == '?') {
        size_t hash = base.find('#', pathEnd);
        baseQuery = base.substr(pathEnd, hash == std::string::npos ? std::string::npos : hash - pathEnd);
    }

    if (reference.empty()) return prefix + basePath + baseQuery;
    if (reference[0] == '#') return prefix + basePath + baseQuery + reference;
    if (reference[0] == '?') return prefix + basePath + reference;

    size_t refPathEnd = reference.find_first_of("?#");
    std::string refPath = reference.substr(0, refPathEnd);
    // Kept apart so that dots and slashes in a query are not collapsed as path segments.
    std::string refTail = refPathEnd == std::string::npos ? "" : reference.substr(refPathEnd);
    std::string merged;
    if (!refPath.empty() && refPath[0] == '/') {
        merged = refPath;
    } else {
        size_t slash = basePath.rfind('/');
        merged = (slash == std::string::npos ? std::string("/") : basePath.substr(0, slash + 1)) + refPath;
    }
    return prefix + removeDotSegments(merged) + refTail;
}
