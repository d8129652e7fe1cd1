#pragma once
// Modules that tests declare absent: LoadLibraryA fails for them as if no file existed, so
// the paths taken on a machine without a library can be reached.
#include <string>

class ZsModules {
public:
    // Names compare without case and without a ".dll" or ".so" ending.
    static void setAbsent(const char* name, bool absent);
    static bool isAbsent(const char* name);
    static void clearAbsent();
    // The comparable form of a module name.
    static std::string normalName(const char* name);
};
