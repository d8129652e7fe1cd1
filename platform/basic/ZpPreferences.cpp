#include "ZpPreferences.h"

#include "ZpLog.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

// File format: UTF-8 text, one "key=value" per line, "#" lines are comments. In keys
// and values a backslash escapes: \\ \n \r \t \= \# and \xHH for other control bytes,
// so any text (newlines, '=' in keys, leading '#') survives a round trip.

namespace {

constexpr size_t kMaxFileSize = 4u << 20; // larger is not ours: ignore it

// One process-wide lock: several objects may share a section, each set is a
// read-modify-write of the whole file.
std::mutex& fileLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// The advisory lock against other processes that a set holds while it re-reads and
// replaces a section: on the configuration folder itself, so that no lock file sits
// among the sections. Without it (a folder we may not open) the write that follows
// fails and says so.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
        : mFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        while (mFd >= 0 && flock(mFd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int mFd;
};

void escapeInto(std::string& out, const std::string& text, bool isKey)
{
    static const char hex[] = "0123456789abcdef";
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '=':
            if (isKey)
                out += "\\=";
            else
                out += '=';
            break;
        case '#':
            if (isKey && i == 0)
                out += "\\#";
            else
                out += '#';
            break;
        default:
            if (c < 0x20 || c == 0x7f) {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes line[pos..] up to an unescaped stop character (0: end of line).
// False for a malformed escape.
bool unescape(const std::string& line, size_t& pos, char stop, std::string& out)
{
    while (pos < line.size()) {
        char c = line[pos];
        if (stop && c == stop)
            return true;
        ++pos;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= line.size())
            return false;
        char e = line[pos++];
        switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            if (pos + 2 > line.size())
                return false;
            int hi = hexDigit(line[pos]), lo = hexDigit(line[pos + 1]);
            if (hi < 0 || lo < 0)
                return false;
            out += static_cast<char>(hi * 16 + lo);
            pos += 2;
            break;
        }
        default: out += e; break; // \\ \= \# and any other escaped byte stand for themselves
        }
    }
    return stop == 0;
}

Entries parse(const std::string& text, const std::string& path)
{
    Entries entries;
    size_t start = 0;
    int lineNo = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::string key, value;
        size_t pos = 0;
        if (!unescape(line, pos, '=', key) || pos >= line.size() || line[pos] != '=' ||
            !unescape(line, ++pos, 0, value) || key.empty()) {
            ZpLog::postWarn(0x80000001u, "Preferences file '%s': line %d ignored (malformed)", path.c_str(),
                            lineNo);
            continue;
        }
        bool replaced = false;
        for (auto& e : entries) {
            if (e.first == key) {
                e.second = std::move(value); // the last line of a key wins
                replaced = true;
                break;
            }
        }
        if (!replaced)
            entries.emplace_back(std::move(key), std::move(value));
    }
    return entries;
}

// Reads the whole file; a missing file is an empty section.
bool readFile(const std::string& path, Entries& entries)
{
    entries.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        int error = errno;
        if (error == ENOENT)
            return true;
        ZpLog::postWarn(0x80000002u, "Preferences file '%s' cannot be read: %s", path.c_str(),
                        std::strerror(error));
        return false;
    }
    std::string text;
    char buffer[8192];
    size_t n;
    bool tooLarge = false;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        text.append(buffer, n);
        if (text.size() > kMaxFileSize) {
            tooLarge = true;
            break;
        }
    }
    std::fclose(f);
    if (tooLarge) {
        ZpLog::postError(0xc0000005u, "Preferences file '%s' is too large; its settings are ignored", path.c_str());
        return false;
    }
    entries = parse(text, path);
    return true;
}

bool makeFolders(const std::string& folder)
{
    std::string partial;
    size_t pos = 0;
    while (pos <= folder.size()) {
        size_t next = folder.find('/', pos);
        if (next == std::string::npos)
            next = folder.size();
        partial = folder.substr(0, next);
        pos = next + 1;
        if (partial.empty())
            continue;
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes the section whole to a temporary file beside it and renames it over the old
// one, so readers see either the old or the new file, never a part.
bool writeFile(const std::string& folder, const std::string& path, const std::string& section,
               const Entries& entries)
{
    if (!makeFolders(folder)) {
        ZpLog::postError(0xc0000006u, "Preferences folder '%s' cannot be made: %s", folder.c_str(),
                         std::strerror(errno));
        return false;
    }
    std::string text = "# Halvorn preferences: " + section + "\n";
    for (const auto& [key, value] : entries) {
        escapeInto(text, key, true);
        text += '=';
        escapeInto(text, value, false);
        text += '\n';
    }
    std::string tmp = folder + "/." + section + ".XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        ZpLog::postError(0xc0000006u, "Preferences file '%s' cannot be written: %s", path.c_str(),
                         std::strerror(errno));
        return false;
    }
    bool ok = writeAll(fd, text) && fsync(fd) == 0;
    int savedErrno = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && std::rename(name.data(), path.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        ::unlink(name.data());
        ZpLog::postError(0xc0000006u, "Preferences file '%s' cannot be written: %s", path.c_str(),
                         std::strerror(savedErrno));
        return false;
    }
    // Make the rename itself durable.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
    return true;
}

bool sectionNameIsSafe(const char* section)
{
    if (!section || !*section || std::strlen(section) > 200)
        return false;
    if (std::strcmp(section, ".") == 0 || std::strstr(section, ".."))
        return false;
    for (const char* p = section; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

bool parseInt(const std::string& text, int32_t& value)
{
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+')
        ++first;
    auto [ptr, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && ptr == last && first != last;
}

bool parseBool(const std::string& text, bool& value)
{
    int32_t n;
    if (parseInt(text, n)) {
        value = n != 0;
        return true;
    }
    VbString s(text);
    if (s.caseInsensitiveIsEqual("true")) {
        value = true;
        return true;
    }
    if (s.caseInsensitiveIsEqual("false")) {
        value = false;
        return true;
    }
    return false;
}

} // namespace

std::string ZpPreferences::configFolder()
{
    const char* config = std::getenv("HALVORN_CONFIG");
    if (config && *config)
        return config;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') // relative values are invalid by the convention and ignored
        return std::string(xdg) + "/halvorn";
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        struct passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    if (!home || !*home)
        return std::string();
    return std::string(home) + "/.config/halvorn";
}

ZpPreferences* ZpPreferences::create(const char* section)
{
    if (!sectionNameIsSafe(section)) {
        ZpLog::postError(0xc0000007u, "Preferences section '%s' refused: not a plain name",
                         section ? section : "(null)");
        return nullptr;
    }
    std::string folder = configFolder();
    if (folder.empty()) {
        ZpLog::postError(0xc0000007u, "Preferences section '%s': no configuration folder (HOME unset)", section);
        return nullptr;
    }
    return new ZpPreferences(section, std::move(folder));
}

ZpPreferences::ZpPreferences(std::string section, std::string folder)
    : mSection(std::move(section)), mFolder(std::move(folder)), mPath(mFolder + "/" + mSection)
{
}

std::unique_ptr<ZpPreferences> ZpPreferences::snapshot() const
{
    auto entries = std::make_shared<Entries>();
    {
        std::lock_guard<std::mutex> lock(fileLock());
        readFile(mPath, *entries);
    }
    std::unique_ptr<ZpPreferences> copy(new ZpPreferences(mSection, mFolder));
    copy->mFixed = std::move(entries);
    return copy;
}

bool ZpPreferences::readRaw(const char* key, std::string& value) const
{
    if (!key || !*key)
        return false;
    Entries read;
    const Entries* entries = mFixed.get();
    if (!entries) {
        std::lock_guard<std::mutex> lock(fileLock());
        readFile(mPath, read);
        entries = &read;
    }
    for (const auto& [k, v] : *entries) {
        if (k == key) {
            value = v;
            return true;
        }
    }
    return false;
}

bool ZpPreferences::writeRaw(const char* key, const std::string* value)
{
    if (!key || !*key) {
        ZpLog::postError(0xc0000008u, "Preferences '%s': a value without a key is not stored", mSection.c_str());
        return false;
    }
    return writeEntries({{std::string(key), value}});
}

// Applies every change (null value: remove) to the file's entries as they are now and
// writes it once.
bool ZpPreferences::writeEntries(const std::vector<Change>& changes)
{
    if (mFixed) {
        ZpLog::postError(0xc0000008u, "Preferences '%s': a snapshot stores nothing", mSection.c_str());
        return false;
    }
    std::lock_guard<std::mutex> lock(fileLock());
    if (!makeFolders(mFolder)) {
        ZpLog::postError(0xc0000006u, "Preferences folder '%s' cannot be made: %s", mFolder.c_str(),
                         std::strerror(errno));
        return false;
    }
    FolderLock folderLock(mFolder);
    Entries entries;
    if (!readFile(mPath, entries)) {
        // A file we may not read is kept rather than replaced by what little we know;
        // one too large to be ours (already reported) is replaced.
        struct stat st;
        if (stat(mPath.c_str(), &st) == 0 && static_cast<size_t>(st.st_size) <= kMaxFileSize)
            return false;
    }
    bool changed = false;
    for (const auto& [key, value, onlyWhereMissing] : changes) {
        bool found = false;
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->first == key) {
                found = true;
                if (onlyWhereMissing)
                    break;
                if (value)
                    it->second = *value;
                else
                    entries.erase(it);
                changed = true;
                break;
            }
        }
        if (!found && value) {
            entries.emplace_back(key, *value);
            changed = true;
        }
    }
    if (!changed)
        return true;
    return writeFile(mFolder, mPath, mSection, entries);
}

void ZpPreferences::Batch::put(const char* key, std::string text)
{
    for (Entry& e : mEntries) {
        if (e.key == key) {
            e.text = std::move(text);
            e.onlyWhereMissing = false;
            return;
        }
    }
    mEntries.push_back(Entry{key, std::move(text)});
}

void ZpPreferences::Batch::onlyWhereMissing(const std::string& key)
{
    for (Entry& e : mEntries)
        if (e.key == key)
            e.onlyWhereMissing = true;
}

void ZpPreferences::Batch::setBool(const char* key, bool value) { put(key, value ? "1" : "0"); }

void ZpPreferences::Batch::setInt(const char* key, int32_t value) { put(key, std::to_string(value)); }

void ZpPreferences::Batch::setString(const char* key, const char* value) { put(key, value ? value : ""); }

bool ZpPreferences::write(const Batch& batch)
{
    std::vector<Change> changes;
    for (const Batch::Entry& e : batch.entries()) {
        if (e.key.empty()) {
            ZpLog::postError(0xc0000008u, "Preferences '%s': a value without a key is not stored", mSection.c_str());
            return false;
        }
        changes.push_back(Change{e.key, &e.text, e.onlyWhereMissing});
    }
    return writeEntries(changes);
}

bool ZpPreferences::getBool(const char* key, bool& out, bool def) const
{
    std::string text;
    bool value;
    if (readRaw(key, text) && parseBool(text, value)) {
        out = value;
        return true;
    }
    out = def;
    return false;
}

bool ZpPreferences::getBool(const char* key, int32_t& out, int32_t def) const
{
    bool value;
    bool found = getBool(key, value, def != 0);
    out = found ? (value ? 1 : 0) : def;
    return found;
}

bool ZpPreferences::getBool(const char* key, uint32_t& out, uint32_t def) const
{
    bool value;
    bool found = getBool(key, value, def != 0);
    out = found ? (value ? 1u : 0u) : def;
    return found;
}

bool ZpPreferences::getInt(const char* key, int32_t& out, int32_t def) const
{
    std::string text;
    int32_t value;
    if (readRaw(key, text) && parseInt(text, value)) {
        out = value;
        return true;
    }
    out = def;
    return false;
}

bool ZpPreferences::getString(const char* key, VbString& out, const VbString& def) const
{
    std::string text;
    if (readRaw(key, text)) {
        out = VbString(std::string_view(text));
        return true;
    }
    out = def;
    return false;
}

bool ZpPreferences::setBool(const char* key, bool value)
{
    std::string text = value ? "1" : "0";
    return writeRaw(key, &text);
}

bool ZpPreferences::setInt(const char* key, int32_t value)
{
    char buffer[16];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    std::string text(buffer, ptr);
    return writeRaw(key, &text);
}

bool ZpPreferences::setString(const char* key, const char* value)
{
    std::string text = value ? value : "";
    return writeRaw(key, &text);
}

bool ZpPreferences::remove(const char* key)
{
    return writeRaw(key, nullptr);
}
