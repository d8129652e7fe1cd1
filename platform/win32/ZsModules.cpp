/*
 * Keeps two process-wide tables behind one mutex: the names declared absent, and for each loaded
 * handle its name and number of loads. Names pass through normalName() both when stored and when
 * looked up, so different spellings of one module meet in the same entry. Each noteLoad() needs a
 * matching noteFree() for the count to fall back to zero.
 */
#include "ZsModules.h"

#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace {

std::mutex gMutex;
std::set<std::string>& absentNames() {
    static std::set<std::string>* names = new std::set<std::string>();
    return *names;
}

// Handle -> (module name, loads not yet freed).
std::map<void*, std::pair<std::string, int>>& loads() {
    static auto* held = new std::map<void*, std::pair<std::string, int>>();
    return *held;
}

bool endsWith(const std::string& s, const char* tail) {
    std::string t(tail);
    return s.size() > t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

std::string ZsModules::normalName(const char* name) {
    std::string s = name ? name : "";
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // At most one ending goes, after lowercasing: "Foo.DLL" becomes "foo", while "libc.so.6" keeps
    // its tail.
    if (endsWith(s, ".dll") || endsWith(s, ".so")) s.erase(s.rfind('.'));
    return s;
}

void ZsModules::setAbsent(const char* name, bool absent) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (absent)
        absentNames().insert(normalName(name));
    else
        absentNames().erase(normalName(name));
}

bool ZsModules::isAbsent(const char* name) {
    std::lock_guard<std::mutex> lock(gMutex);
    return absentNames().count(normalName(name)) != 0;
}

void ZsModules::clearAbsent() {
    std::lock_guard<std::mutex> lock(gMutex);
    absentNames().clear();
}

int ZsModules::noteLoad(void* handle, const char* name) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto& entry = loads()[handle];
    // A new entry starts at 0 and takes the name; later loads of the handle keep it, whatever name
    // they used.
    if (entry.second == 0) entry.first = normalName(name);
    return ++entry.second;
}

int ZsModules::noteFree(void* handle) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = loads().find(handle);
    if (it == loads().end()) return -1;
    int left = --it->second.second;
    // Dropped at 0, so a handle value given out again later gets its name afresh.
    if (left == 0) loads().erase(it);
    return left;
}

int ZsModules::loadsHeld(const char* name) {
    std::lock_guard<std::mutex> lock(gMutex);
    std::string wanted = normalName(name);
    int held = 0;
    for (const auto& [handle, entry] : loads())
        if (entry.first == wanted) held += entry.second;
    return held;
}
