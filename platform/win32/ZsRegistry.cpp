/*
 * Turns registry handles into a hive, a path and access rights. resolve() tries the predefined
 * roots first, then the table that open() fills and close() empties; one mutex guards that table
 * and the hive map.
 */
#include "ZsRegistry.h"

#include <map>
#include <mutex>

#include "ZpPreferences.h"
#include "ZsHandleTable.h"

namespace {

struct Root {
    HKEY key;
    const char* file;
    std::vector<std::string> seeds;
};

const std::vector<Root>& roots() {
    static const std::vector<Root>* r = new std::vector<Root>{
        {HKEY_LOCAL_MACHINE, "local_machine.hive", {"SOFTWARE\\Halvorn\\KelRenderer\\1.0"}},
        {HKEY_CURRENT_USER, "current_user.hive", {}},
        {HKEY_CLASSES_ROOT, "classes_root.hive", {}},
        {HKEY_CURRENT_CONFIG, "current_config.hive", {}},
    };
    return *r;
}

struct State {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<ZsRegistryHive>> hives;  // by file
    ZsHandleTable<ZsRegistry::OpenKey> handles;
};

State& state() {
    static State* s = new State();
    return *s;
}

}  // namespace

bool ZsRegistry::resolve(HKEY key, OpenKey& out) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const Root& root : roots()) {
        if (root.key != key) continue;
        std::string file = ZpPreferences::configFolder() + "/registry/" + root.file;
        // Keyed by the full path, so another configuration folder gets another hive, while calls
        // on the same file share one.
        auto& hive = s.hives[file];
        if (!hive) hive = std::make_shared<ZsRegistryHive>(file, root.seeds);
        out = OpenKey{hive, {}, KEY_ALL_ACCESS};
        return true;
    }
    std::shared_ptr<OpenKey> open = s.handles.get(reinterpret_cast<uintptr_t>(key));
    if (!open) return false;
    // The caller gets a copy whose shared pointer keeps the hive alive, even if another thread
    // closes the handle meanwhile.
    out = *open;
    return true;
}

HKEY ZsRegistry::open(const OpenKey& key) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return reinterpret_cast<HKEY>(s.handles.add(std::make_shared<OpenKey>(key)));
}

bool ZsRegistry::close(HKEY key) {
    // Predefined roots have no table entry, so closing one succeeds and changes nothing.
    for (const Root& root : roots())
        if (root.key == key) return true;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.handles.remove(reinterpret_cast<uintptr_t>(key)) != nullptr;
}
