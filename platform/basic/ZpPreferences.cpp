#include "ZpPreferences.h"

#include "ZpFileStamp.h"
#include "ZpLog.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pwd.h>
#include <set>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

// File format: UTF-8 text, one "key=value" per line, "#" lines are comments. In keys
// and values a backslash escapes: \\ \n \r \t \= \# and \xHH for other control bytes,
// so any text (newlines, '=' in keys, leading '#') survives a round trip. A key given on
// several lines has the value of its last one. Lines that are not settings (comments,
// blank lines, lines that cannot be read as a setting) are kept as they stand.

// The section as read: the file's text, and where its settings lie in it.
struct ZpPreferences::Contents {
    struct Setting {
        size_t begin = 0;   // the line's first byte
        size_t end = 0;     // its line break, or the end of the text
        std::string_view key;  // decoded, in keys
    };
    std::string text;
    std::string keys;  // every decoded key, one after another; never reallocated
    std::vector<Setting> settings;                       // in file order
    std::unordered_map<std::string_view, size_t> last;  // key -> its last setting

    bool find(const char* key, std::string& value) const;
};

namespace {

using Contents = ZpPreferences::Contents;

// One process-wide lock: several objects may share a section, each set is a
// read-modify-write of the whole file, and the sections read are kept in one cache.
std::mutex& fileLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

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

// Whether what (a message and what it is about) is said for the first time in this
// process: a file read again after each change of another player says its faults once.
// Caller holds fileLock().
bool firstTime(std::string what)
{
    static std::set<std::string>* said = new std::set<std::string>;
    return said->insert(std::move(what)).second;
}

void escapeInto(std::string& out, std::string_view text, bool isKey)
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
// False for a malformed escape, or when stop is not found.
bool unescape(std::string_view line, size_t& pos, char stop, std::string& out)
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

// The line [begin, end) of text without a carriage return before its line break.
std::string_view lineOf(const std::string& text, size_t begin, size_t end)
{
    if (end > begin && text[end - 1] == '\r')
        --end;
    return std::string_view(text).substr(begin, end - begin);
}

// Lines that are no setting said one by one for a file; the rest are counted in one line.
// Caller of parse holds fileLock().
constexpr int kLinesSaid = 5;

// Finds the settings of text in one pass; lines that are not settings are said once.
std::shared_ptr<const Contents> parse(std::string text, const std::string& path)
{
    auto contents = std::make_shared<Contents>();
    contents->text = std::move(text);
    const std::string& all = contents->text;
    // Decoded keys are never longer than their text: the views into keys stay valid.
    contents->keys.reserve(all.size());
    const size_t lines = static_cast<size_t>(std::count(all.begin(), all.end(), '\n')) + 1;
    contents->settings.reserve(lines);
    contents->last.reserve(lines);
    std::string value;
    int lineNo = 0;
    // Lines said for this file so far in this process.
    static auto* saidOf = new std::map<std::string, int>;
    int& said = (*saidOf)[path];
    int unsaid = 0;
    for (size_t begin = 0; begin < all.size();) {
        const void* found = std::memchr(all.data() + begin, '\n', all.size() - begin);
        size_t end = found ? static_cast<size_t>(static_cast<const char*>(found) - all.data()) : all.size();
        ++lineNo;
        std::string_view line = lineOf(all, begin, end);
        size_t next = end + 1;
        if (line.empty() || line[0] == '#') {
            begin = next;
            continue;
        }
        std::string& keys = contents->keys;
        const size_t keyAt = keys.size();
        bool read;
        if (line.find('\\') == std::string_view::npos) {
            // Nothing escaped (most lines): the key is the text before the first '='.
            const size_t equals = line.find('=');
            read = equals != std::string_view::npos && equals > 0;
            if (read)
                keys.append(line.substr(0, equals));
        } else {
            size_t pos = 0;
            value.clear();
            read = unescape(line, pos, '=', keys) && pos < line.size() && keys.size() != keyAt &&
                   unescape(line, ++pos, 0, value);
        }
        if (!read) {
            keys.resize(keyAt);
            if (said >= kLinesSaid)
                ++unsaid;
            else if (firstTime("malformed\n" + path + "\n" + std::string(line)) && ++said)
                ZpLog::postWarn(0x80000001u,
                                "Preferences file '%s': line %d ignored (not a setting); it stays in the file",
                                path.c_str(), lineNo);
            begin = next;
            continue;
        }
        Contents::Setting setting;
        setting.begin = begin;
        setting.end = end;
        setting.key = std::string_view(keys).substr(keyAt);
        contents->last[setting.key] = contents->settings.size();
        contents->settings.push_back(setting);
        begin = next;
    }
    if (unsaid > 0 && firstTime("more malformed\n" + path))
        ZpLog::postWarn(0x80000001u, "Preferences file '%s': %d more lines ignored (not settings); they stay in the file",
                        path.c_str(), unsaid);
    return contents;
}

} // namespace

bool ZpPreferences::Contents::find(const char* key, std::string& value) const
{
    auto it = last.find(key);
    if (it == last.end())
        return false;
    const Setting& setting = settings[it->second];
    std::string_view line = lineOf(text, setting.begin, setting.end);
    // The value follows the first unescaped '=' of the line.
    std::string skipped;
    size_t pos = 0;
    unescape(line, pos, '=', skipped);
    value.clear();
    ++pos;
    return unescape(line, pos, 0, value);
}

namespace {

// The sections read, by path, each with the file it came from held open, so that its inode
// cannot be reused by a later replacement that the stamp would then not tell apart. A file
// changed in place (by hand) within the clock tick it was read in keeps its stamp: such a
// reading is trusted only once the file is older than a tick, and is read again until then.
struct Cached {
    ZpFileStamp stamp;
    int held = -1;
    bool trusted = false;
    std::shared_ptr<const Contents> contents;
};

// Longer than the tick of any file system's modification times.
constexpr int64_t kTickNs = 20000000;

int64_t nowNs()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::map<std::string, Cached>& cache()
{
    static auto* sections = new std::map<std::string, Cached>;
    return *sections;
}

void forget(const std::string& path)
{
    auto it = cache().find(path);
    if (it == cache().end())
        return;
    if (it->second.held >= 0)
        ::close(it->second.held);
    cache().erase(it);
}

// trusted: what the file holds is known whatever its stamp (this process wrote it, under
// the folder's lock); otherwise readAt is when its reading began.
void remember(const std::string& path, int fd, const struct stat& st, std::shared_ptr<const Contents> contents,
              bool trusted, int64_t readAt = 0)
{
    forget(path);
    ZpFileStamp stamp = ZpFileStamp::of(st);
    trusted = trusted || stamp.mtimeNs + kTickNs <= readAt;
    cache()[path] = Cached{stamp, fd, trusted, std::move(contents)};
}

const std::shared_ptr<const Contents>& emptySection()
{
    static auto* none = new std::shared_ptr<const Contents>(std::make_shared<Contents>());
    return *none;
}

enum class Read { Ok, Unreadable, TooLarge };

Read unreadable(const std::string& path, int error)
{
    if (firstTime("unreadable\n" + path + "\n" + std::to_string(error)))
        ZpLog::postWarn(0x80000002u, "Preferences file '%s' cannot be read: %s", path.c_str(), std::strerror(error));
    return Read::Unreadable;
}

Read tooLarge(const std::string& path)
{
    if (firstTime("large\n" + path))
        ZpLog::postWarn(0x80000005u,
                        "Preferences file '%s' is larger than %zu MB: its settings are not read, and it is left "
                        "as it stands",
                        path.c_str(), ZpPreferences::kMaxFileBytes >> 20);
    return Read::TooLarge;
}

// The section as the file holds it now: read and parsed only when the file changed since
// it was last read; a missing file is an empty section. Caller holds fileLock().
Read load(const std::string& path, std::shared_ptr<const Contents>& contents)
{
    contents = emptySection();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        int error = errno;
        forget(path);
        return error == ENOENT ? Read::Ok : unreadable(path, error);
    }
    auto it = cache().find(path);
    if (it != cache().end() && it->second.stamp == ZpFileStamp::of(st) && it->second.trusted) {
        contents = it->second.contents;
        return Read::Ok;
    }
    const int64_t readAt = nowNs();
    if (static_cast<uintmax_t>(st.st_size) > ZpPreferences::kMaxFileBytes)
        return tooLarge(path);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        forget(path);
        return error == ENOENT ? Read::Ok : unreadable(path, error);
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return unreadable(path, error ? error : EINVAL);
    }
    std::string text;
    text.resize(std::min<size_t>(static_cast<size_t>(st.st_size), ZpPreferences::kMaxFileBytes) + 1);
    size_t have = 0;
    for (;;) {
        if (have == text.size()) {
            if (have > ZpPreferences::kMaxFileBytes)
                break;
            text.resize(std::min(have * 2, ZpPreferences::kMaxFileBytes + 1));
        }
        ssize_t n = ::read(fd, text.data() + have, text.size() - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int error = errno;
            ::close(fd);
            return unreadable(path, error);
        }
        if (n == 0)
            break;
        have += static_cast<size_t>(n);
    }
    if (have > ZpPreferences::kMaxFileBytes) {
        ::close(fd);
        return tooLarge(path);
    }
    text.resize(have);
    contents = parse(std::move(text), path);
    remember(path, fd, st, contents, false, readAt);
    return Read::Ok;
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

// Writes the section's text whole to a temporary file beside it and renames it over the
// old one, so readers see either the old or the new file, never a part; what was written is
// kept as the section read.
bool writeFile(const std::string& folder, const std::string& path, const std::string& section,
               const std::string& text)
{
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
    // No other writer replaces it while the folder is locked: the file is the text.
    int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (held >= 0 && ::fstat(held, &st) == 0 && static_cast<size_t>(st.st_size) == text.size())
        remember(path, held, st, parse(text, path), true);
    else if (held >= 0)
        ::close(held);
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
    std::shared_ptr<const Contents> contents;
    {
        std::lock_guard<std::mutex> lock(fileLock());
        load(mPath, contents);
    }
    std::unique_ptr<ZpPreferences> copy(new ZpPreferences(mSection, mFolder));
    copy->mFixed = std::move(contents);
    return copy;
}

bool ZpPreferences::readRaw(const char* key, std::string& value) const
{
    if (!key || !*key)
        return false;
    if (mFixed)
        return mFixed->find(key, value);
    std::shared_ptr<const Contents> contents;
    {
        std::lock_guard<std::mutex> lock(fileLock());
        load(mPath, contents);
    }
    return contents->find(key, value);
}

bool ZpPreferences::writeRaw(const char* key, const std::string* value)
{
    if (!key || !*key) {
        ZpLog::postError(0xc0000008u, "Preferences '%s': a value without a key is not stored", mSection.c_str());
        return false;
    }
    return writeEntries({{std::string(key), value}});
}

// Applies every change (null value: remove) to the section as the file holds it now and
// writes it once. A set rewrites the last line of its key in place (or adds a line at the
// end), a removal drops every line of its key; all other lines stay as they stand.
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
    std::shared_ptr<const Contents> now;
    // A file that cannot be read, or is too large to be read, is kept rather than replaced
    // by what little we know of it (its warning said so).
    if (load(mPath, now) != Read::Ok)
        return false;

    std::unordered_map<std::string_view, const Change*> byKey;
    for (const Change& change : changes)
        byKey[change.key] = &change;
    auto settingLine = [](std::string& out, std::string_view key, const std::string& value) {
        escapeInto(out, key, true);
        out += '=';
        escapeInto(out, value, false);
    };

    const std::string& text = now->text;
    std::string out;
    out.reserve(text.size() + 64 * changes.size() + 64);
    if (text.empty())
        out = "# Halvorn preferences: " + mSection + "\n";
    size_t copied = 0;
    for (size_t i = 0; i < now->settings.size(); ++i) {
        const Contents::Setting& setting = now->settings[i];
        auto it = byKey.find(setting.key);
        if (it == byKey.end())
            continue;
        const Change& change = *it->second;
        if (!change.value) {
            out.append(text, copied, setting.begin - copied);
            copied = std::min(setting.end + 1, text.size());
            continue;
        }
        // An earlier line of the key has no say; a value stored only where missing is not.
        if (change.onlyWhereMissing || now->last.at(setting.key) != i)
            continue;
        out.append(text, copied, setting.begin - copied);
        settingLine(out, setting.key, *change.value);
        copied = setting.begin + lineOf(text, setting.begin, setting.end).size();
    }
    out.append(text, copied, std::string::npos);
    for (const Change& change : changes) {
        if (!change.value || now->last.count(change.key) || byKey.at(change.key) != &change)
            continue;
        if (!out.empty() && out.back() != '\n')
            out += '\n';
        settingLine(out, change.key, *change.value);
        out += '\n';
    }
    if (out == text)
        return true;
    // A section the next start would not read: its settings would all be lost to it.
    if (out.size() > kMaxFileBytes) {
        if (firstTime("would grow\n" + mPath))
            ZpLog::postWarn(0x80000005u,
                            "Preferences file '%s' would grow past %zu MB: what the player stores is not kept, and "
                            "the file is left as it stands",
                            mPath.c_str(), kMaxFileBytes >> 20);
        return false;
    }
    return writeFile(mFolder, mPath, mSection, out);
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
