#pragma once
// Registration scripts as data: the keys and string values a server writes under
// HKEY_CLASSES_ROOT, and takes away again.
//
// Registering writes the rows in order, making missing keys; a forceRemove key is first
// removed whole. Unregistering removes, deepest first, every key of the script except the
// noRemove ones: a forceRemove key whole, another key only when no subkey is left in it
// (other software's subkeys survive it). A run is one batch on the hive: other processes
// see it whole or not at all, one that finds its keys already written by another succeeds,
// and a failed write leaves the hive as it was. A failure is logged and left as the
// thread's error information, naming the key or value and the reason.
#include <span>
#include <string>

#include "ZcResults.h"

enum class ZcKeyMode : uint8_t { plain, noRemove, forceRemove };

struct ZcRegistrarRow {
    const char* key;        // path under HKEY_CLASSES_ROOT, parts separated by '\'
    const char* valueName;  // null: the key's default value
    const char* data;       // null: the key alone; "%MODULE%" in it is the server's path
    ZcKeyMode mode = ZcKeyMode::plain;
};

class ZcRegistrar {
public:
    static HRESULT registerScript(std::span<const ZcRegistrarRow> rows, const std::string& modulePath);
    static HRESULT unregisterScript(std::span<const ZcRegistrarRow> rows);
    // Lets the next `writes` registry writes succeed and fails the one after (-1: none fail).
    static void failWriteAfter(int writes);
};
