/*
 * Writes a registration script into HKEY_CLASSES_ROOT or removes it again. Both entry points open
 * a Run first, work out a mode for every key, make their changes through Keys and end with
 * finish(), which commits the batch. An error on the way returns through failAt() instead, so the
 * commit is never reached. The changes made through Keys draw on one process-wide counter that can
 * make a chosen write fail.
 */
#include "ZcRegistrar.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "ZcCom.h"
#include "ZcErrorInfo.h"
#include "ZpLog.h"
#include "ZsRegistryBatch.h"
#include "ZsWin32.h"

namespace {

// Number of writes that may still succeed; any negative value means no limit.
std::atomic<int> gWritesLeft{-1};

class Keys {
public:
    // Every change goes through here, so that a test can make one fail.
    static LONG allowWrite() {
        int left = gWritesLeft.load();
        // Compare and exchange lets concurrent writers each take exactly one count; a lost race
        // reloads left and tries again. Starting from 2, two writes succeed, the third finds 0 and
        // gets ERROR_ACCESS_DENIED, and the counter then stands at -1, so later writes pass.
        while (left >= 0) {
            if (gWritesLeft.compare_exchange_weak(left, left - 1)) return left == 0 ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
        }
        return ERROR_SUCCESS;
    }

    // Any failure to open counts as absent, not just a missing key.
    static bool exists(const std::string& path) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }

    static LONG create(const std::string& path) {
        if (LONG e = allowWrite()) return e;
        HKEY key = nullptr;
        LONG e = RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                 nullptr, &key, nullptr);
        if (e == ERROR_SUCCESS) RegCloseKey(key);
        return e;
    }

    // Opens the key but does not create it, so the caller must have made it first, as
    // registerScript does.
    static LONG writeValue(const std::string& path, const std::string& name, DWORD type, const std::vector<BYTE>& data) {
        if (LONG e = allowWrite()) return e;
        HKEY key = nullptr;
        LONG e = RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_ALL_ACCESS, &key);
        if (e != ERROR_SUCCESS) return e;
        e = RegSetValueExA(key, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
        RegCloseKey(key);
        return e;
    }

    // Gathers all names before returning, because deleting during an enumeration by index would
    // shift the remaining keys and skip some. A key that cannot be opened gives an empty list.
    static std::vector<std::string> subkeys(const std::string& path) {
        std::vector<std::string> names;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
        char name[256];
        for (DWORD i = 0;; ++i) {
            // Reset each round: RegEnumKeyExA takes the buffer size here and replaces it with the
            // length of the name, without its terminator.
            DWORD length = sizeof name;
            if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            names.emplace_back(name, length);
        }
        RegCloseKey(key);
        return names;
    }

    // Sets failedAt to the key whose removal failed.
    static LONG removeTree(const std::string& path, std::string& failedAt) {
        // Children go first because RegDeleteKeyA refuses a key that still has subkeys.
        for (const std::string& child : subkeys(path))
            if (LONG e = removeTree(path + "\\" + child, failedAt)) return e;
        // Set before the attempt, so on an error it names this very key; after a success its value
        // means nothing.
        failedAt = path;
        if (LONG e = allowWrite()) return e;
        return RegDeleteKeyA(HKEY_CLASSES_ROOT, path.c_str());
    }
};

// What one run does: every change in one batch on the classes hive, so that other
// processes see the script whole or not at all, and a failure leaves the hive as it was.
class Run {
public:
    explicit Run(const char* what) : mWhat(what), mBatch(HKEY_CLASSES_ROOT) {}

    // To be checked before the first change. When it is false, finish() turns the batch's opening
    // error into the answer.
    bool opened() const { return mBatch.status() == ERROR_SUCCESS; }
    // The answer of the run once every change was made.
    HRESULT finish() {
        if (LONG e = opened() ? mBatch.commit() : mBatch.status()) return fail(e, mBatch.failure());
        return S_OK;
    }
    // A change failed (where: the key or value, in words): nothing of the run is kept.
    HRESULT failAt(const std::string& where, LONG error) {
        char reason[256] = {};
        if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, static_cast<DWORD>(error), 0, reason, sizeof reason,
                           nullptr) == 0)
            std::snprintf(reason, sizeof reason, "error %ld", static_cast<long>(error));
        // System messages end in a full stop and a line break, which are cut off here so that the
        // text can stand inside a longer sentence.
        std::string text = reason;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) text.pop_back();
        return fail(error, where + ": " + text);
    }

private:
    HRESULT fail(LONG error, const std::string& why) {
        ZpLog::postError(0xc0000063u, "Registry write failed while %s: %s; nothing was changed", mWhat, why.c_str());
        // The caller of the server's entry reads the same words.
        ZcErrorInfo::leave((std::string("Registry write failed while ") + mWhat + ": " + why).c_str());
        return HRESULT_FROM_WIN32(static_cast<uint32_t>(error));
    }

    // Completes "failed while ..." in both messages. Only the pointer is kept, so the text must
    // outlive the run; the callers pass literals.
    const char* mWhat;
    ZsRegistryBatch mBatch;
};

std::string keyText(const std::string& path) { return "key 'HKEY_CLASSES_ROOT\\" + path + "'"; }

std::string valueText(const std::string& path, const char* name) {
    return name ? "value '" + std::string(name) + "' of " + keyText(path) : "default value of " + keyText(path);
}

std::string withModule(const char* data, const std::string& modulePath) {
    std::string text = data;
    const std::string marker = "%MODULE%";
    // The search resumes behind the inserted path, so a path that itself contains the marker is
    // not expanded again and the loop ends. With the path C:\a.dll, "%MODULE%,1" becomes
    // "C:\a.dll,1".
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + modulePath.size()))
        text.replace(at, marker.size(), modulePath);
    return text;
}

// Gives the path and all its ancestors, shortest first: A\B\C yields A, A\B and A\B\C. Creating
// keys in this order puts each parent before its child.
std::vector<std::string> parents(const std::string& path) {
    std::vector<std::string> out;
    for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1))
        out.push_back(path.substr(0, at));
    out.push_back(path);
    return out;
}

// Every key of the script, the ones on the way to a row's key included, with the mode a
// row gives it.
std::map<std::string, ZcKeyMode> keyModes(std::span<const ZcRegistrarRow> rows) {
    std::map<std::string, ZcKeyMode> modes;
    for (const ZcRegistrarRow& row : rows) {
        // try_emplace keeps a mode already given, so a plain row never weakens an earlier noRemove
        // or forceRemove. Of two rows with different special modes, the later one wins.
        for (const std::string& path : parents(row.key)) modes.try_emplace(path, ZcKeyMode::plain);
        if (row.mode != ZcKeyMode::plain) modes[row.key] = row.mode;
    }
    return modes;
}

size_t depth(const std::string& path) {
    size_t n = 0;
    for (char c : path) n += c == '\\';
    return n;
}

}  // namespace

void ZcRegistrar::failWriteAfter(int writes) { gWritesLeft.store(writes); }

HRESULT ZcRegistrar::registerScript(std::span<const ZcRegistrarRow> rows, const std::string& modulePath) {
    Run run("registering");
    if (!run.opened()) return run.finish();
    std::map<std::string, ZcKeyMode> modes = keyModes(rows);
    // A forceRemove key may have several rows. It is removed only before the first of them, or the
    // second would wipe what the first wrote. Rows for its subkeys belong after that first row for
    // the same reason.
    std::map<std::string, bool> cleared;
    for (const ZcRegistrarRow& row : rows) {
        const std::string key = row.key;
        if (modes[key] == ZcKeyMode::forceRemove && !cleared[key]) {
            cleared[key] = true;
            std::string failedAt;
            if (Keys::exists(key))
                if (LONG e = Keys::removeTree(key, failedAt)) return run.failAt(keyText(failedAt), e);
        }
        for (const std::string& path : parents(key)) {
            if (Keys::exists(path)) continue;
            if (LONG e = Keys::create(path)) return run.failAt(keyText(path), e);
        }
        if (!row.data) continue;
        std::string text = withModule(row.data, modulePath);
        std::vector<BYTE> bytes(text.begin(), text.end());
        // REG_SZ data is stored with its terminating zero, which the size counts: "abc" takes 4
        // bytes.
        bytes.push_back(0);
        if (LONG e = Keys::writeValue(key, row.valueName ? row.valueName : "", REG_SZ, bytes))
            return run.failAt(valueText(key, row.valueName), e);
    }
    return run.finish();
}

HRESULT ZcRegistrar::unregisterScript(std::span<const ZcRegistrarRow> rows) {
    Run run("unregistering");
    if (!run.opened()) return run.finish();
    std::map<std::string, ZcKeyMode> modes = keyModes(rows);
    std::vector<std::string> keys;
    // Keys that are merely on the way to a row's key are here too, as plain ones. A shared parent
    // therefore survives only through a noRemove row or through subkeys left in it.
    for (const auto& [key, mode] : modes)
        if (mode != ZcKeyMode::noRemove) keys.push_back(key);
    // Deepest first, so that the script's own subkeys are gone by the time their plain parent is
    // tested for being empty.
    std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) { return depth(a) > depth(b); });
    for (const std::string& key : keys) {
        // A missing key is no error, so unregistering twice succeeds.
        if (!Keys::exists(key)) continue;
        if (modes[key] == ZcKeyMode::plain && !Keys::subkeys(key).empty()) continue;
        std::string failedAt;
        if (LONG e = Keys::removeTree(key, failedAt)) return run.failAt(keyText(failedAt), e);
    }
    return run.finish();
}
