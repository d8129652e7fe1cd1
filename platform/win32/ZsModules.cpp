#include "ZsModules.h"

#include <mutex>
#include <set>

namespace {

std::mutex gMutex;
std::set<std::string>& absentNames() {
    static std::set<std::string>* names = new std::set<std::string>();
    return *names;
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
