// Registry calls over ZsRegistry's hives. Each answers a code (ERROR_SUCCESS when done).
#include <cstring>
#include <functional>

#include "ZsRegistry.h"
#include "ZsWin32.h"

namespace {

using Hive = ZsRegistryHive;

constexpr LONG code(DWORD c) { return static_cast<LONG>(c); }

// Resolves the handle's key in the current contents; sets the answer on failure.
Hive::Key* keyOf(const Hive::Key& root, const ZsRegistry::OpenKey& open, LONG& answer) {
    // A handle stores a path, not a pointer, so the key is looked up anew in each call. After the
    // key is deleted its handles answer ERROR_KEY_DELETED; if it is created again they work again.
    Hive::Key* key = Hive::find(root, open.path);
    answer = key ? code(ERROR_SUCCESS) : code(ERROR_KEY_DELETED);
    return key;
}

// Copies data to a caller's buffer with the size rules of the query calls.
LONG copyOut(const std::vector<uint8_t>& data, LPBYTE buffer, LPDWORD size) {
    if (buffer && !size) return code(ERROR_INVALID_PARAMETER);
    if (!size) return code(ERROR_SUCCESS);
    DWORD needed = static_cast<DWORD>(data.size());
    // With 10 bytes of data, a buffer of 4 gets nothing copied, *size = 10 and ERROR_MORE_DATA. A
    // null buffer with a size pointer is a size query: it succeeds and sets *size to 10.
    if (buffer && *size < needed) {
        *size = needed;
        return code(ERROR_MORE_DATA);
    }
    if (buffer && needed) std::memcpy(buffer, data.data(), needed);
    *size = needed;
    return code(ERROR_SUCCESS);
}

// Copies a name with its terminator; *length is the capacity in, the length out.
LONG copyName(const std::string& name, LPSTR buffer, LPDWORD length) {
    if (!buffer || !length) return code(ERROR_INVALID_PARAMETER);
    // Equality fails too, because the terminator needs room: "abc" is refused at capacity 3 and
    // fits at 4, with 3 as the length out. A refusal leaves *length as it was.
    if (*length <= name.size()) return code(ERROR_MORE_DATA);
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *length = static_cast<DWORD>(name.size());
    return code(ERROR_SUCCESS);
}

// Runs f on the handle's key once the handle and the right it needs are checked; a change
// is written only when f succeeds.
LONG withKey(HKEY key, REGSAM right, bool change, const std::function<LONG(Hive::Key&)>& f) {
    ZsRegistry::OpenKey open;
    if (!ZsRegistry::resolve(key, open)) return code(ERROR_INVALID_HANDLE);
    // One shared bit is enough: when right combines several rights, a handle with any of them
    // passes.
    if (!(open.access & right)) return code(ERROR_ACCESS_DENIED);
    // The key is found inside the hive's callback, from the root passed in, so f works on the
    // contents that this very read or change sees.
    auto body = [&](const Hive::Key& root) {
        LONG answer;
        Hive::Key* k = keyOf(root, open, answer);
        return k ? f(*k) : answer;
    };
    if (change) return open.hive->modify(body);
    return open.hive->read(body);
}

LONG openOrCreate(HKEY key, LPCSTR subKey, REGSAM access, PHKEY result, LPDWORD disposition, bool create) {
    if (!result) return code(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    ZsRegistry::OpenKey parent;
    if (!ZsRegistry::resolve(key, parent)) return code(ERROR_INVALID_HANDLE);
    Hive::Path parts;
    if (!Hive::split(subKey, parts) || parent.path.size() + parts.size() > Hive::kMaxDepth)
        return code(ERROR_INVALID_PARAMETER);
    bool created = false;
    bool missing = false;
    // A read-only walk first: opening an existing key writes nothing.
    LONG answer = parent.hive->read([&](const Hive::Key& root) {
        // found tells whether the handle's own key still exists; missing is set only when it does
        // and a part below it does not. A deleted parent is thus reported as such and not created
        // anew.
        LONG found;
        const Hive::Key* k = keyOf(root, parent, found);
        for (size_t i = 0; k && i < parts.size(); ++i) k = k->child(parts[i]);
        missing = found == code(ERROR_SUCCESS) && !k;
        return found;
    });
    if (answer == code(ERROR_SUCCESS) && missing) {
        if (!create) return code(ERROR_FILE_NOT_FOUND);
        // Creating needs the right on the parent handle; opening an existing key does not. The key
        // may have appeared since the walk, so the disposition rests on what make() reports in
        // created, not on missing.
        answer = withKey(key, KEY_CREATE_SUB_KEY, true, [&](Hive::Key& k) {
            k.make(parts, &created);
            return code(ERROR_SUCCESS);
        });
    }
    if (answer != code(ERROR_SUCCESS)) return answer;
    // The new handle carries the rights asked for in this call, and withKey() tests later calls
    // against them.
    ZsRegistry::OpenKey opened{parent.hive, parent.path, access};
    for (const std::string& part : parts) opened.path.push_back(Hive::lower(part));
    *result = ZsRegistry::open(opened);
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return code(ERROR_SUCCESS);
}

}  // namespace

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, void*, PHKEY result,
                     LPDWORD disposition) {
    return openOrCreate(key, subKey, access, result, disposition, true);
}

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
    return openOrCreate(key, subKey, access, result, nullptr, false);
}

LONG RegCloseKey(HKEY key) { return ZsRegistry::close(key) ? code(ERROR_SUCCESS) : code(ERROR_INVALID_HANDLE); }

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
    if ((type == REG_DWORD && size != 4) || (type == REG_QWORD && size != 8) || (!data && size))
        return code(ERROR_INVALID_PARAMETER);
    std::string name = valueName ? valueName : "";
    // Copied before the hive is entered. A null data pointer gets here only with size 0 and gives
    // an empty value.
    std::vector<uint8_t> bytes(data, data + size);
    return withKey(key, KEY_SET_VALUE, true, [&](Hive::Key& k) {
        // An existing value is replaced in place and keeps its index for RegEnumValueA; a new one
        // goes to the end.
        if (Hive::Value* v = k.findValue(name)) {
            v->type = type;
            v->data = bytes;
        } else {
            k.values.push_back(Hive::Value{name, type, bytes});
        }
        return code(ERROR_SUCCESS);
    });
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    std::string name = valueName ? valueName : "";
    return withKey(key, KEY_QUERY_VALUE, false, [&](Hive::Key& k) {
        Hive::Value* v = k.findValue(name);
        if (!v) return code(ERROR_FILE_NOT_FOUND);
        if (type) *type = v->type;
        return copyOut(v->data, data, size);
    });
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPSTR keyClass, LPDWORD classSize,
                   FILETIME* lastWrite) {
    return withKey(key, KEY_ENUMERATE_SUB_KEYS, false, [&](Hive::Key& k) {
        if (index >= k.subkeys.size()) return code(ERROR_NO_MORE_ITEMS);
        auto it = k.subkeys.begin();
        // The index counts along the map's order, so adding or deleting a subkey between calls can
        // shift the ones that follow.
        std::advance(it, index);
        LONG answer = copyName(it->second->name, name, nameSize);
        if (answer != code(ERROR_SUCCESS)) return answer;
        if (keyClass && classSize && *classSize) *keyClass = 0;
        // No class is reported for a key, so its length is 0 and the buffer, if it has room, gets
        // an empty string.
        if (classSize) *classSize = 0;
        if (lastWrite) *lastWrite = FILETIME{0, 0};
        return answer;
    });
}

LONG RegEnumKeyA(HKEY key, DWORD index, LPSTR name, DWORD nameSize) {
    // nameSize is this function's own copy, so the caller does not learn the length of the name.
    return RegEnumKeyExA(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
}

LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPDWORD type, LPBYTE data,
                   LPDWORD dataSize) {
    return withKey(key, KEY_QUERY_VALUE, false, [&](Hive::Key& k) {
        if (index >= k.values.size()) return code(ERROR_NO_MORE_ITEMS);
        const Hive::Value& v = k.values[index];
        // The name is copied before the data: when only the data buffer is too small, the name,
        // its length and the type have already been written.
        LONG answer = copyName(v.name, name, nameSize);
        if (answer != code(ERROR_SUCCESS)) return answer;
        if (type) *type = v.type;
        return copyOut(v.data, data, dataSize);
    });
}

LONG RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classSize, LPDWORD, LPDWORD subKeys, LPDWORD maxSubKeyLen,
                      LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen, LPDWORD maxValueLen,
                      LPDWORD securityDescriptor, FILETIME* lastWrite) {
    return withKey(key, KEY_QUERY_VALUE, false, [&](Hive::Key& k) {
        // The longest lengths leave out the terminator: for a longest name of 12 the caller needs
        // a buffer of 13 in the enumeration calls.
        DWORD longestKey = 0, longestName = 0, longestData = 0;
        for (const auto& [lowerName, child] : k.subkeys)
            longestKey = std::max(longestKey, static_cast<DWORD>(child->name.size()));
        for (const Hive::Value& v : k.values) {
            longestName = std::max(longestName, static_cast<DWORD>(v.name.size()));
            longestData = std::max(longestData, static_cast<DWORD>(v.data.size()));
        }
        if (keyClass && classSize && *classSize) *keyClass = 0;
        if (classSize) *classSize = 0;
        if (subKeys) *subKeys = static_cast<DWORD>(k.subkeys.size());
        if (maxSubKeyLen) *maxSubKeyLen = longestKey;
        if (maxClassLen) *maxClassLen = 0;
        if (values) *values = static_cast<DWORD>(k.values.size());
        if (maxValueNameLen) *maxValueNameLen = longestName;
        if (maxValueLen) *maxValueLen = longestData;
        if (securityDescriptor) *securityDescriptor = 0;
        if (lastWrite) *lastWrite = FILETIME{0, 0};
        return code(ERROR_SUCCESS);
    });
}

LONG RegDeleteValueA(HKEY key, LPCSTR valueName) {
    std::string name = Hive::lower(valueName ? valueName : "");
    return withKey(key, KEY_SET_VALUE, true, [&](Hive::Key& k) {
        for (auto it = k.values.begin(); it != k.values.end(); ++it) {
            if (Hive::lower(it->name) != name) continue;
            // The erase invalidates the iterator, so the loop is left at once. Later values move
            // down by one: a caller that deletes while enumerating has to ask for the same index
            // again.
            k.values.erase(it);
            return code(ERROR_SUCCESS);
        }
        return code(ERROR_FILE_NOT_FOUND);
    });
}

LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    Hive::Path parts;
    // An empty name is refused, so a handle's own key cannot be deleted through it this way.
    if (!subKey || !*subKey || !Hive::split(subKey, parts)) return code(ERROR_INVALID_PARAMETER);
    // Either of the two rights is enough here, since withKey() looks for one shared bit.
    return withKey(key, KEY_SET_VALUE | KEY_CREATE_SUB_KEY, true, [&](Hive::Key& start) {
        Hive::Key* k = &start;
        // Stops one part short, at the parent: for "a\b\c" it walks to b, and c is then looked up
        // among b's subkeys.
        for (size_t i = 0; k && i + 1 < parts.size(); ++i) k = k->child(parts[i]);
        // If the walk failed, the iterator is a mere placeholder; the next line tests k first and
        // so does not compare it with another map's end.
        auto it = k ? k->subkeys.find(Hive::lower(parts.back())) : start.subkeys.end();
        if (!k || it == k->subkeys.end()) return code(ERROR_FILE_NOT_FOUND);
        // Only leaf keys go: a key with subkeys is refused.
        if (!it->second->subkeys.empty()) return code(ERROR_ACCESS_DENIED);
        k->subkeys.erase(it);
        return code(ERROR_SUCCESS);
    });
}
