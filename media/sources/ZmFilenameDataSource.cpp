/*
 * Builds one string in the constructor, the scheme followed by the path, and answers the later
 * queries from it. The URL is the whole string, the local file name starts just past the scheme,
 * and the content name is looked up from the text after the last dot. The transport calls keep no
 * state, so they need no order among themselves.
 */
#include "ZmFilenameDataSource.h"

#include <cstring>

namespace {

constexpr char kScheme[] = "file:";
// sizeof counts the terminating zero, so this is 6 - 1 = 5.
constexpr size_t kSchemeLength = sizeof(kScheme) - 1;

struct ExtensionRow {
    const char* key;
    const char* secondKey;
    const char* mimeType;
};

// Earlier rows win: a word matches any extension it begins, so "aif" takes "aiff" and the
// second rows of wav, mid, aiff and mpa are only reached through their MIME types.
constexpr ExtensionRow kExtensions[] = {
    {"wav", "WAV", "audio/wav"},
    {"wav", "WAV", "audio/x-wav"},
    {"mid", "MIDI", "x-music/x-midi"},
    {"mid", "MIDI", "music/midi"},
    {"aif", "AIFF", "audio/aiff"},
    {"aiff", "AIFF", "audio/aiff"},
    {"aiff", "AIFF", "audio/x-aiff"},
    {"mpa", "MPEG", "audio/mpeg"},
    {"mpa", "MPEG", "audio/x-mpeg"},
    {"mpeg", "MPEG", "video/mpeg"},
    {"mpg", "MPEG", "video/mpeg"},
    {"mpe", "MPEG", "video/mpeg"},
    {"mpv", "MPEG", "video/x-mpeg"},
    {"mps", "MPEG", "video/x-mpeg-system"},
    {"mov", "MOV", "video/quicktime"},
    {"qt", "MOV", "video/quicktime"},
    {"gif", "GIF", "image/gif"},
};

// strncmp stops at the end of text, so a text shorter than word is just no match.
bool begins(const char* text, const char* word) {
    return std::strncmp(text, word, std::strlen(word)) == 0;
}

}  // namespace

ZmFilenameDataSource::ZmFilenameDataSource(const char* path) {
    const char* localPath = path ? path : "";
    size_t length = std::strlen(localPath);
    // For "a.wav" this is 5 + 5 + 1 = 11 bytes; the second copy below takes length + 1 bytes and
    // so brings the terminator along.
    urlText_ = new char[kSchemeLength + length + 1];
    std::memcpy(urlText_, kScheme, kSchemeLength);
    std::memcpy(urlText_ + kSchemeLength, localPath, length + 1);
}

ZmFilenameDataSource::~ZmFilenameDataSource() {
    // getURL and getLocalFileName return pointers into this buffer, so those end with the object.
    delete[] urlText_;
}

ZmResult ZmFilenameDataSource::close() {
    return ZM_OK;
}

ZmResult ZmFilenameDataSource::connect() {
    return ZM_OK;
}

ZmResult ZmFilenameDataSource::start() {
    return ZM_OK;
}

ZmResult ZmFilenameDataSource::stop() {
    return ZM_OK;
}

const char* ZmFilenameDataSource::getURL() {
    return urlText_;
}

const char* ZmFilenameDataSource::getContentName() {
    const char* dot = std::strrchr(urlText_, '.');
    const char* extension = dot ? dot + 1 : urlText_;
    for (const ExtensionRow& row : kExtensions) {
        if (begins(extension, row.key) || begins(extension, row.secondKey) ||
            begins(extension, row.mimeType)) {
            // The result points into the static table and outlives the source.
            return row.mimeType;
        }
    }
    return "text/html";
}

char ZmFilenameDataSource::dataAvailable() {
    return 1;
}

long ZmFilenameDataSource::getPosition() {
    return 0;
}

ZmResult ZmFilenameDataSource::setPosition(long) {
    return ZM_OK;
}

ZmResult ZmFilenameDataSource::read(char*, long*) {
    return ZM_FAIL;
}

const char* ZmFilenameDataSource::getLocalFileName() {
    const char* path = urlText_ + kSchemeLength;
    return *path ? path : nullptr;
}
