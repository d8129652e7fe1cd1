#pragma once
// Modules that tests declare absent: LoadLibraryA fails for them as if no file existed, so
// the paths taken on a machine without a library can be reached. It also counts the loads
// made through LoadLibraryA that FreeLibrary has not given back, so tests can see that a
// probe unloads what it loaded.
#include <string>

class ZsModules {
public:
    // Names compare without case and without a ".dll" or ".so" ending.
    static void setAbsent(const char* name, bool absent);
    static bool isAbsent(const char* name);
    static void clearAbsent();
    // The loads of the handle now held, 1 for its first.
    static int noteLoad(void* handle, const char* name);
    // The loads of the handle still held after this one, -1 for a handle LoadLibraryA never
    // gave out.
    static int noteFree(void* handle);
    // Loads of the module through LoadLibraryA not yet freed.
    static int loadsHeld(const char* name);
    // The comparable form of a module name.
    static std::string normalName(const char* name);
};
