/*
 * Maps Win32-style module calls onto the dynamic linker, with loading and its error text left to
 * ZptLibraryResolver.
 */
#include "ZptWin32Library.h"

#include <dlfcn.h>
#include <link.h>

#include "ZptLibraryResolver.h"

ZptModuleHandle ZptWin32Library::LoadWin32Library(const char* name) { return ZptLibraryResolver::openByName(name); }

bool ZptWin32Library::FreeWin32Library(ZptModuleHandle module) { return module && dlclose(module) == 0; }

void* ZptWin32Library::GetWin32ProcAddress(ZptModuleHandle module, const char* name) {
    return module && name && *name ? dlsym(module, name) : nullptr;
}

// Reads the path from the linker's own record of the module. fileName is untouched when that
// lookup fails, but emptied when the record holds an empty name.
bool ZptWin32Library::GetWin32ModuleFileName(ZptModuleHandle module, std::string& fileName) {
    struct link_map* map = nullptr;
    if (!module || dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return false;
    fileName = map->l_name;
    return !fileName.empty();
}

const char* ZptWin32Library::GetLastLoadError() { return ZptLibraryResolver::lastError(); }
