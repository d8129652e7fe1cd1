#include "ZcRegistrar.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "ZpLog.h"
#include "ZsWin32.h"

namespace {

std::atomic<int> gWritesLeft{-1};

// A key's values and subkeys, kept to put a removed key back.
struct Tree {
    struct Value {
        std::string name;
        DWORD type;
        std::vector<BYTE> data;
    };
    // A named struct, not a pair: a pair of an incomplete type is ill-formed.
    struct Child;
    std::vector<Value> values;
    std::vector<Child> children;
};

struct Tree::Child {
    std::string name;
    Tree tree;
};

class Keys {
public:
    // Every change goes through here, so that a test can make one fail.
    static LONG allowWrite() {
        int left = gWritesLeft.load();
        while (left >= 0) {
            if (gWritesLeft.compare_exchange_weak(left, left - 1)) return left == 0 ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
        }
        return ERROR_SUCCESS;
    }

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

    static bool readValue(const std::string& path, const char* name, Tree::Value& out) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        DWORD size = 0;
        bool ok = RegQueryValueExA(key, name, nullptr, &out.type, nullptr, &size) == ERROR_SUCCESS;
        out.data.assign(size, 0);
        if (ok && size) ok = RegQueryValueExA(key, name, nullptr, &out.type, out.data.data(), &size) == ERROR_SUCCESS;
        RegCloseKey(key);
        out.name = name ? name : "";
        return ok;
    }

    static LONG writeValue(const std::string& path, const std::string& name, DWORD type, const std::vector<BYTE>& data,
                           bool guarded = true) {
        if (guarded)
            if (LONG e = allowWrite()) return e;
        HKEY key = nullptr;
        LONG e = RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_ALL_ACCESS, &key);
        if (e != ERROR_SUCCESS) return e;
        e = RegSetValueExA(key, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
        RegCloseKey(key);
        return e;
    }

    static LONG deleteValue(const std::string& path, const std::string& name, bool guarded = true) {
        if (guarded)
            if (LONG e = allowWrite()) return e;
        HKEY key = nullptr;
        LONG e = RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_ALL_ACCESS, &key);
        if (e != ERROR_SUCCESS) return e;
        e = RegDeleteValueA(key, name.c_str());
        RegCloseKey(key);
        return e;
    }

    static std::vector<std::string> subkeys(const std::string& path) {
        std::vector<std::string> names;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
        char name[256];
        for (DWORD i = 0;; ++i) {
            DWORD length = sizeof name;
            if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            names.emplace_back(name, length);
        }
        RegCloseKey(key);
        return names;
    }

    static Tree snapshot(const std::string& path) {
        Tree tree;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
            char name[256];
            for (DWORD i = 0;; ++i) {
                DWORD length = sizeof name;
                DWORD type = 0;
                DWORD size = 0;
                if (RegEnumValueA(key, i, name, &length, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
                Tree::Value v{std::string(name, length), type, std::vector<BYTE>(size)};
                length = sizeof name;
                RegEnumValueA(key, i, name, &length, nullptr, &type, v.data.data(), &size);
                tree.values.push_back(std::move(v));
            }
            RegCloseKey(key);
        }
        for (const std::string& child : subkeys(path)) tree.children.push_back({child, snapshot(path + "\\" + child)});
        return tree;
    }

    static LONG removeTree(const std::string& path, bool guarded = true) {
        for (const std::string& child : subkeys(path))
            if (LONG e = removeTree(path + "\\" + child, guarded)) return e;
        if (guarded)
            if (LONG e = allowWrite()) return e;
        return RegDeleteKeyA(HKEY_CLASSES_ROOT, path.c_str());
    }

    // Undo work is never failed on purpose.
    static void restore(const std::string& path, const Tree& tree) {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr) == ERROR_SUCCESS)
            RegCloseKey(key);
        for (const Tree::Value& v : tree.values) writeValue(path, v.name, v.type, v.data, false);
        for (const Tree::Child& child : tree.children) restore(path + "\\" + child.name, child.tree);
    }
};

// What one run changed, undone last change first.
class UndoLog {
public:
    void keyCreated(const std::string& path) {
        mSteps.push_back([path] { Keys::removeTree(path, false); });
    }
    void treeRemoved(const std::string& path, Tree tree) {
        mSteps.push_back([path, tree = std::move(tree)] { Keys::restore(path, tree); });
    }
    void valueChanged(const std::string& path, const char* name) {
        Tree::Value old;
        std::string valueName = name ? name : "";
        if (Keys::readValue(path, name, old))
            mSteps.push_back([path, old] { Keys::writeValue(path, old.name, old.type, old.data, false); });
        else
            mSteps.push_back([path, valueName] { Keys::deleteValue(path, valueName, false); });
    }
    HRESULT undo(LONG error, const char* what) {
        for (auto it = mSteps.rbegin(); it != mSteps.rend(); ++it) (*it)();
        ZpLog::postError(0xc0000063u, "Registry write failed while %s (error %ld); the changes were undone", what,
                         static_cast<long>(error));
        return HRESULT_FROM_WIN32(static_cast<uint32_t>(error));
    }

private:
    std::vector<std::function<void()>> mSteps;
};

std::string withModule(const char* data, const std::string& modulePath) {
    std::string text = data;
    const std::string marker = "%MODULE%";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + modulePath.size()))
        text.replace(at, marker.size(), modulePath);
    return text;
}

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
    UndoLog log;
    std::map<std::string, ZcKeyMode> modes = keyModes(rows);
    std::map<std::string, bool> cleared;
    for (const ZcRegistrarRow& row : rows) {
        const std::string key = row.key;
        if (modes[key] == ZcKeyMode::forceRemove && !cleared[key]) {
            cleared[key] = true;
            if (Keys::exists(key)) {
                Tree old = Keys::snapshot(key);
                if (LONG e = Keys::removeTree(key)) {
                    log.treeRemoved(key, std::move(old));
                    return log.undo(e, "registering");
                }
                log.treeRemoved(key, std::move(old));
            }
        }
        for (const std::string& path : parents(key)) {
            if (Keys::exists(path)) continue;
            log.keyCreated(path);
            if (LONG e = Keys::create(path)) return log.undo(e, "registering");
        }
        if (!row.data) continue;
        std::string text = withModule(row.data, modulePath);
        std::vector<BYTE> bytes(text.begin(), text.end());
        bytes.push_back(0);
        log.valueChanged(key, row.valueName);
        if (LONG e = Keys::writeValue(key, row.valueName ? row.valueName : "", REG_SZ, bytes))
            return log.undo(e, "registering");
    }
    return S_OK;
}

HRESULT ZcRegistrar::unregisterScript(std::span<const ZcRegistrarRow> rows) {
    UndoLog log;
    std::map<std::string, ZcKeyMode> modes = keyModes(rows);
    std::vector<std::string> keys;
    for (const auto& [key, mode] : modes)
        if (mode != ZcKeyMode::noRemove) keys.push_back(key);
    std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) { return depth(a) > depth(b); });
    for (const std::string& key : keys) {
        if (!Keys::exists(key)) continue;
        if (modes[key] == ZcKeyMode::plain && !Keys::subkeys(key).empty()) continue;
        Tree old = Keys::snapshot(key);
        LONG e = Keys::removeTree(key);
        log.treeRemoved(key, std::move(old));
        if (e) return log.undo(e, "unregistering");
    }
    return S_OK;
}
