#pragma once
// The registry's hives and open key handles. Hives live in <config>/registry/, one file
// each; the configuration folder is read at every call, so a test that points
// HALVORN_CONFIG elsewhere gets fresh hives there.
#include <memory>

#include "ZsRegistryHive.h"
#include "ZsWin32Types.h"

class ZsRegistry {
public:
    struct OpenKey {
        std::shared_ptr<ZsRegistryHive> hive;
        ZsRegistryHive::Path path;
        REGSAM access = 0;
    };

    // The hive and path a handle names (predefined roots have every right); false for a
    // handle that is not open.
    static bool resolve(HKEY key, OpenKey& out);
    static HKEY open(const OpenKey& key);
    static bool close(HKEY key);
};
