/*
 * Wraps a dlopen handle in an object that owns it. ZptLibraryResolver does the opening, a null
 * handle yields no object, and the destructor closes the handle, after which addresses from symbol
 * may no longer be valid.
 */
#include "ZptLibrary.h"

#include <dlfcn.h>

#include "ZptLibraryResolver.h"
#include "ZptPath.h"

ZptLibrary* ZptLibrary::open(const char* name) { return openByName(name); }

ZptLibrary* ZptLibrary::openByName(const char* name) {
    void* handle = ZptLibraryResolver::openByName(name);
    return handle ? new ZptLibrary(handle) : nullptr;
}

ZptLibrary* ZptLibrary::open(const ZptPath& path) { return openPath(path.getText()); }

ZptLibrary* ZptLibrary::openPath(const char* path) {
    void* handle = ZptLibraryResolver::openPath(path);
    return handle ? new ZptLibrary(handle) : nullptr;
}

ZptLibrary::~ZptLibrary() { dlclose(handle_); }

void* ZptLibrary::symbol(const char* name) const { return name && *name ? dlsym(handle_, name) : nullptr; }
