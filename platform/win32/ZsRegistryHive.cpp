/*
 * Keeps a tree of keys and values in memory and in step with a text file that has one line for
 * each key or value. Outside a batch, read() and modify() take mMutex, then the lock file, and
 * call refresh(), which parses the file again when its stamp differs from mStamp. A change runs on
 * a clone, and store() turns that into text, writes it and only then makes it mRoot. begin() takes
 * the same two locks in the same order and keeps them until the outermost commit() or abandon();
 * meanwhile calls from the owning thread go to mWork.
 */
#include "ZsRegistryHive.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "ZpLog.h"

namespace {

// parse() compares the whole first line with this text, so a hive with any other header counts as
// unreadable and is set aside.
constexpr const char* kHeader = "halvorn-registry 1";

// Control bytes become \x escapes, so a name holding a newline is written as \x0a and still fits
// on the one line parse() expects. The loop variable is unsigned so that bytes from 0x80 up are
// not taken for control bytes; they pass through unchanged.
std::string quote(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted string at pos; false when malformed.
bool unquote(const std::string& line, size_t& pos, std::string& out) {
    // On success pos ends just past the closing quote; the callers check what follows there.
    if (pos >= line.size() || line[pos] != '"') return false;
    out.clear();
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++pos >= line.size()) return false;
        c = line[pos];
        if (c == '"' || c == '\\') {
            out += c;
        } else if (c == 'x' && pos + 2 < line.size() && hexDigit(line[pos + 1]) >= 0 && hexDigit(line[pos + 2]) >= 0) {
            // For \x41 this gives 4 * 16 + 1 = 65, the letter A. Adding 2 leaves pos on the second
            // digit, and the loop's own step moves past it.
            out += static_cast<char>(hexDigit(line[pos + 1]) * 16 + hexDigit(line[pos + 2]));
            pos += 2;
        } else {
            return false;
        }
    }
    return false;
}

// Writes a key, then its values, then its subkeys, because parse() gives a value line to the key
// line last seen. The subkeys come in the map's sorted order and the values in their stored order,
// so equal trees give equal text, which store() relies on to recognise a change that alters
// nothing.
void serializeKey(const ZsRegistryHive::Key& key, const std::string& path, std::string& out) {
    out += "key " + quote(path) + "\n";
    for (const ZsRegistryHive::Value& v : key.values) {
        out += "value " + quote(v.name) + " " + std::to_string(v.type) + " ";
        static const char* digits = "0123456789abcdef";
        for (uint8_t b : v.data) {
            out += digits[b >> 4];
            out += digits[b & 15];
        }
        out += "\n";
    }
    // The path is built from child->name, which has the spelling to keep; the map key is lower
    // case.
    for (const auto& [lowerName, child] : key.subkeys)
        serializeKey(*child, path.empty() ? child->name : path + "\\" + child->name, out);
}

}  // namespace

std::unique_ptr<ZsRegistryHive::Key> ZsRegistryHive::Key::clone() const {
    auto copy = std::make_unique<Key>();
    copy->name = name;
    copy->values = values;
    for (const auto& [lowerName, child] : subkeys) copy->subkeys.emplace(lowerName, child->clone());
    return copy;
}

// The pointer leads into the values vector, so adding or removing a value can make it invalid.
ZsRegistryHive::Value* ZsRegistryHive::Key::findValue(const std::string& valueName) {
    std::string wanted = lower(valueName);
    for (Value& v : values)
        if (lower(v.name) == wanted) return &v;
    return nullptr;
}

ZsRegistryHive::Key* ZsRegistryHive::Key::child(const std::string& childName) const {
    auto it = subkeys.find(lower(childName));
    return it == subkeys.end() ? nullptr : it->second.get();
}

// An existing key keeps the spelling it was first made with. created is only ever set to true, so
// the caller must start it at false. An empty path returns this key itself.
ZsRegistryHive::Key* ZsRegistryHive::Key::make(const std::vector<std::string>& path, bool* created) {
    Key* key = this;
    for (const std::string& part : path) {
        auto& slot = key->subkeys[lower(part)];
        if (!slot) {
            slot = std::make_unique<Key>();
            slot->name = part;
            if (created) *created = true;
        }
        key = slot.get();
    }
    return key;
}

ZsRegistryHive::ZsRegistryHive(std::string file, std::vector<std::string> seedPaths)
    : mFile(std::move(file)), mSeedPaths(std::move(seedPaths)) {}

ZsRegistryHive::~ZsRegistryHive() {
    if (mHeld >= 0) ::close(mHeld);
    if (mLockFd >= 0) ::close(mLockFd);
}

// Folds ASCII letters only, whatever the locale, and leaves other bytes alone. Subkey maps are
// indexed by this result, so inserting and looking up must both use it.
std::string ZsRegistryHive::lower(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Null or empty text is the empty path, which means the root, and succeeds. A leading, trailing or
// doubled backslash makes an empty component and fails, leaving in parts what was split before it.
bool ZsRegistryHive::split(const char* text, std::vector<std::string>& parts) {
    parts.clear();
    if (!text || !*text) return true;
    std::string part;
    for (const char* p = text;; ++p) {
        // The terminating null is handled like a separator, so that the last component is pushed
        // too.
        if (*p == '\\' || *p == 0) {
            if (part.empty()) return false;
            parts.push_back(part);
            part.clear();
            if (*p == 0) return true;
        } else {
            part += *p;
        }
    }
}

// Gives a changeable key out of a const root: a change made through it lands directly in the tree
// that was passed in. An empty path returns the root.
ZsRegistryHive::Key* ZsRegistryHive::find(const Key& root, const Path& path) {
    const Key* key = &root;
    for (const std::string& part : path) {
        key = key->child(part);
        if (!key) return nullptr;
    }
    return const_cast<Key*>(key);
}

// Builds the tree in memory only. A seed such as A\B makes both A and B, since make() creates the
// parents on the way.
std::unique_ptr<ZsRegistryHive::Key> ZsRegistryHive::fresh() const {
    auto root = std::make_unique<Key>();
    for (const std::string& seed : mSeedPaths) {
        std::vector<std::string> parts;
        split(seed.c_str(), parts);
        root->make(parts);
    }
    return root;
}

// Looks the file up by path, so it sees a replacement made by another process, while mStamp
// describes the file held open. A file that cannot be examined gives the default stamp.
ZsRegistryHive::FileStamp ZsRegistryHive::stamp() const {
    struct stat st{};
    if (::stat(mFile.c_str(), &st) != 0) return FileStamp{};
    return ZpFileStamp::of(st);
}

int ZsRegistryHive::lockFile() {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(mFile).parent_path(), ec);
    // The lock is on a file of its own because write() renames a new file over the hive: a lock on
    // the hive itself would stay with the replaced file and no longer keep out a process that
    // opens the new one.
    std::string lockName = mFile + ".lock";
    int fd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // flock() needs no write access, so a lock file that can only be read still serves.
    if (fd < 0) fd = ::open(lockName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    // Waits until the other holder lets go; a signal only restarts the wait. Closing the returned
    // descriptor releases the lock.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

// On failure root may hold part of the tree and must be dropped. badLine is set before each line
// is checked, so it names the line that failed.
bool ZsRegistryHive::parse(const std::string& text, std::unique_ptr<Key>& root, int& badLine) const {
    root = std::make_unique<Key>();
    int number = 0;
    Key* current = nullptr;
    // The names of the values each key was given so far, without case: a name twice is a fault.
    std::unordered_map<const Key*, std::unordered_set<std::string>> named;
    std::string name;
    for (size_t begin = 0; begin < text.size();) {
        const void* found = std::memchr(text.data() + begin, '\n', text.size() - begin);
        // A last line without a newline is accepted; begin then passes the end of the text and the
        // loop stops.
        const size_t end = found ? static_cast<size_t>(static_cast<const char*>(found) - text.data()) : text.size();
        const std::string line = text.substr(begin, end - begin);
        begin = end + 1;
        ++number;
        badLine = number;
        if (number == 1) {
            if (line != kHeader) return false;
            continue;
        }
        if (line.empty()) continue;
        size_t pos;
        if (line.rfind("key ", 0) == 0) {
            pos = 4;
            std::vector<std::string> parts;
            // Nothing may follow the closing quote. The depth limit also bounds the recursion of
            // clone() and serializeKey() over a tree read from a file.
            if (!unquote(line, pos, name) || pos != line.size() || !split(name.c_str(), parts) ||
                parts.size() > kMaxDepth)
                return false;
            // Parents without a line of their own are created. A key line that appears again
            // selects the same key, so its further values are added to the earlier ones and still
            // checked against their names.
            current = root->make(parts);
        } else if (line.rfind("value ", 0) == 0 && current) {
            pos = 6;
            if (!unquote(line, pos, name) || pos >= line.size() || line[pos] != ' ') return false;
            // In the line value "a" 4 01000000, pos moves to the 4, typeEnd is the blank after it,
            // and the eight digits that follow become four bytes.
            size_t typeEnd = line.find(' ', ++pos);
            if (typeEnd == std::string::npos || typeEnd == pos) return false;
            Value v;
            v.name = name;
            std::string typeText = line.substr(pos, typeEnd - pos);
            char* end = nullptr;
            unsigned long type = std::strtoul(typeText.c_str(), &end, 10);
            // *end catches anything after the digits. The range is checked because unsigned long
            // can be wider than DWORD: 4294967296 would otherwise be cut to 0.
            if (*end || type > 0xffffffffUL) return false;
            v.type = static_cast<DWORD>(type);
            // A value without data ends in the blank after its type, so hexAt equals the line's
            // length and no bytes are read. That blank is required.
            const size_t hexAt = typeEnd + 1;
            if ((line.size() - hexAt) % 2) return false;
            v.data.reserve((line.size() - hexAt) / 2);
            for (size_t i = hexAt; i < line.size(); i += 2) {
                int hi = hexDigit(line[i]), lo = hexDigit(line[i + 1]);
                if (hi < 0 || lo < 0) return false;
                v.data.push_back(static_cast<uint8_t>(hi * 16 + lo));
            }
            if (!named[current].insert(lower(v.name)).second) return false;
            current->values.push_back(std::move(v));
        } else {
            return false;
        }
    }
    if (number == 0) {
        badLine = 1;
        return false;
    }
    return true;
}

std::string ZsRegistryHive::serialize(const Key& root) const {
    std::string out = std::string(kHeader) + "\n";
    serializeKey(root, "", out);
    return out;
}

// Returns the new file still open, so that hold() can stamp and keep exactly the file just written
// without opening it again by name. On an error the temporary file is removed.
int ZsRegistryHive::write(const std::string& text, int& error) {
    // One name, used only under the lock: a writer killed half way leaves it for the next.
    std::string temp = mFile + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing counts as an I/O error; otherwise the loop would never end.
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(temp.c_str());
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    // The sync must come before the rename: the hive's name may not point to the new file before
    // its contents are on disk.
    if (::fsync(fd) != 0 || ::rename(temp.c_str(), mFile.c_str()) != 0) {
        error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return -1;
    }
    return fd;
}

void ZsRegistryHive::hold(int fd) {
    struct stat st{};
    if (mHeld >= 0) ::close(mHeld);
    mHeld = fd;
    mStamp = fd >= 0 && ::fstat(fd, &st) == 0 ? ZpFileStamp::of(st) : FileStamp{};
}

// Caller holds mMutex and the file lock.
void ZsRegistryHive::refresh() {
    // mLoaded is needed because a hive never loaded and a missing file both have the default
    // stamp; without it mRoot could stay null.
    if (mLoaded && stamp() == mStamp) return;
    mLoaded = true;
    mKeepFile = false;
    int fd = ::open(mFile.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing file is no fault. The seeded tree exists in memory only until the first change is
    // stored.
    if (fd < 0 && errno == ENOENT) {
        hold(-1);
        mRoot = fresh();
        return;
    }
    std::string text;
    bool readable = fd >= 0;
    bool tooLarge = false;
    struct stat st{};
    if (readable && ::fstat(fd, &st) == 0 && static_cast<uintmax_t>(st.st_size) > kMaxFileBytes) tooLarge = true;
    char buffer[65536];
    while (readable && !tooLarge) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readable = false;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        // Checked again while reading, since the file may grow after fstat() or fstat() may have
        // failed.
        tooLarge = text.size() > kMaxFileBytes;
    }
    int badLine = 0;
    std::unique_ptr<Key> root;
    if (readable && !tooLarge && parse(text, root, badLine)) {
        mRoot = std::move(root);
        hold(fd);
        return;
    }
    text = std::string();
    // The player goes on with a fresh hive (back-ends register again): a warning, since
    // the settings the old one held are lost to this run, though not from the disk.
    const std::string kept = setAside();
    // Saved at once, because building the message and logging can change errno.
    const int setAsideError = errno;
    const std::string why = tooLarge ? "is larger than " + std::to_string(kMaxFileBytes >> 20) + " MB"
                                     : "is unreadable at line " + std::to_string(badLine);
    mRoot = fresh();
    if (kept.empty()) {
        // Left where it is, and never written over: this run's changes stay in memory.
        ZpLog::postWarn(tooLarge ? 0x80000022u : 0x80000020u,
                        "Registry hive '%s' %s and cannot be set aside: %s; it is left as it stands and this run "
                        "stores nothing in it",
                        mFile.c_str(), why.c_str(), std::strerror(setAsideError));
        hold(fd);
        // With no descriptor to take a stamp from, the path's stamp is used, so later calls do not
        // try and warn again until the file changes.
        if (fd < 0) mStamp = stamp();
        mKeepFile = true;
        return;
    }
    if (fd >= 0) ::close(fd);
    ZpLog::postWarn(tooLarge ? 0x80000022u : 0x80000020u, "Registry hive '%s' %s; kept as '%s' and replaced by a fresh one",
                    mFile.c_str(), why.c_str(), kept.c_str());
    int error = 0;
    // If this write fails, hold(-1) records no file and the fresh tree stays in memory.
    hold(write(serialize(*mRoot), error));
}

std::string ZsRegistryHive::setAside() const {
    for (int n = 1; n <= kMaxSetAside; ++n) {
        const std::string name = mFile + ".corrupt" + (n == 1 ? "" : "." + std::to_string(n));
        // The kernel tests for the name and renames in one step, so a file that appears in between
        // is not replaced. A taken name moves on to the next n.
        if (::renameat2(AT_FDCWD, mFile.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return name;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return {};
        // A file system that cannot rename without replacing: a second name, then the first goes.
        if (::link(mFile.c_str(), name.c_str()) == 0) {
            ::unlink(mFile.c_str());
            return name;
        }
        if (errno != EEXIST) return {};
    }
    errno = EEXIST;
    return {};
}

// root is moved from only when it has been written; on failure mRoot stays as it was and result
// gets the error. When the text is unchanged, root is left to the caller and mRoot stays.
bool ZsRegistryHive::store(std::unique_ptr<Key>& root, LONG& result, std::string& failure) {
    std::string const text = serialize(*root);
    // A change that leaves the hive as it is (the same value set again, as every start
    // does with the display's depth) costs no write: a synced write takes tens of ms.
    if (mStamp.size >= 0 && text == serialize(*mRoot)) return true;
    // Never written: a hive the next start would set aside, or a file that could not be.
    const std::string refused =
        mKeepFile ? std::string("the file could not be set aside and is not written over")
        : text.size() > kMaxFileBytes ? "it would grow past " + std::to_string(kMaxFileBytes >> 20) + " MB"
                                      : std::string();
    if (!refused.empty()) {
        failure = "the registry hive '" + mFile + "' is not written: " + refused;
        ZpLog::postError(0xc0000021u, "Registry hive '%s' is not written: %s", mFile.c_str(), refused.c_str());
        result = static_cast<LONG>(mKeepFile ? ERROR_ACCESS_DENIED : ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    int error = 0;
    int fd = write(text, error);
    if (fd < 0) {
        failure = "the registry hive '" + mFile + "' cannot be written: " + std::strerror(error);
        ZpLog::postError(0xc0000021u, "Registry hive '%s' cannot be written: %s", mFile.c_str(), std::strerror(error));
        result = static_cast<LONG>(error == ENOSPC ? ERROR_NOT_ENOUGH_MEMORY : ERROR_ACCESS_DENIED);
        return false;
    }
    mRoot = std::move(root);
    hold(fd);
    return true;
}

// The owning thread must skip the locking, since begin() already holds mMutex and it cannot be
// taken twice. For the same reason f must not call back into the hive outside a batch. The file
// lock is released before f runs: mRoot is guarded by mMutex alone.
LONG ZsRegistryHive::read(const std::function<LONG(const Key&)>& f) {
    if (inBatch()) return f(*mWork);
    std::lock_guard<std::mutex> guard(mMutex);
    int fd = lockFile();
    refresh();
    if (fd >= 0) ::close(fd);
    return f(*mRoot);
}

LONG ZsRegistryHive::modify(const std::function<LONG(Key&)>& f) {
    if (inBatch()) {
        LONG result = f(*mWork);
        if (result == static_cast<LONG>(ERROR_SUCCESS)) mChanged = true;
        return result;
    }
    std::lock_guard<std::mutex> guard(mMutex);
    int fd = lockFile();
    if (fd < 0) {
        ZpLog::postError(0xc0000021u, "Registry hive '%s' cannot be locked: %s", mFile.c_str(), std::strerror(errno));
        return static_cast<LONG>(ERROR_ACCESS_DENIED);
    }
    refresh();
    // f works on a clone, so neither a failing f nor a failed write leaves a half-made change in
    // mRoot.
    std::unique_ptr<Key> copy = mRoot->clone();
    LONG result = f(*copy);
    std::string failure;
    if (result == static_cast<LONG>(ERROR_SUCCESS)) store(copy, result, failure);
    ::close(fd);
    return result;
}

// A nested begin() saves a clone of mWork for abandon() to return to. The outermost one returns
// with mMutex and the file lock held, so other threads and processes wait until the batch ends.
LONG ZsRegistryHive::begin(std::string& failure) {
    if (inBatch()) {
        mNestedFrom.push_back(mWork->clone());
        ++mDepth;
        return static_cast<LONG>(ERROR_SUCCESS);
    }
    mMutex.lock();
    int fd = lockFile();
    if (fd < 0) {
        failure = "the registry hive '" + mFile + "' cannot be locked: " + std::strerror(errno);
        mMutex.unlock();
        return static_cast<LONG>(ERROR_ACCESS_DENIED);
    }
    refresh();
    mLockFd = fd;
    mWork = mRoot->clone();
    mChanged = false;
    mDepth = 1;
    // Set last, because from here on inBatch() sends this thread's calls to mWork.
    mOwner.store(std::this_thread::get_id());
    return static_cast<LONG>(ERROR_SUCCESS);
}

// A nested commit only drops its saved copy: its changes stay in mWork and are still lost if the
// outer batch is abandoned. The outermost batch ends even when store() fails, so it cannot be
// committed a second time.
LONG ZsRegistryHive::commit(std::string& failure) {
    if (!inBatch()) return static_cast<LONG>(ERROR_INVALID_HANDLE);
    if (mDepth > 1) {
        mNestedFrom.pop_back();
        --mDepth;
        return static_cast<LONG>(ERROR_SUCCESS);
    }
    LONG result = static_cast<LONG>(ERROR_SUCCESS);
    if (mChanged) store(mWork, result, failure);
    endBatch();
    return result;
}

void ZsRegistryHive::abandon() {
    if (!inBatch()) return;
    if (mDepth > 1) {
        // mChanged may stay true after this; if nothing else changed, store() finds the same text
        // and skips the write.
        mWork = std::move(mNestedFrom.back());
        mNestedFrom.pop_back();
        --mDepth;
        return;
    }
    endBatch();
}

// Must run in the thread that called begin(), as a std::mutex is unlocked by the thread that
// locked it. The unlocking comes last: a thread waiting in begin() may then set these same fields.
void ZsRegistryHive::endBatch() {
    mOwner.store(std::thread::id());
    mWork.reset();
    mNestedFrom.clear();
    mDepth = 0;
    ::close(mLockFd);
    mLockFd = -1;
    mMutex.unlock();
}
