#pragma once

#include <cstddef>
#include <cstdint>

// Strings, built-in resources and installed files. Libraries register their
// compiled-in resources (for example the engine's built-in prototype text) at load
// time; the table copies the bytes, so it never points into an unloaded library.
// Every char* handed out is a fresh copy, NUL-terminated, freed with freeString.
class ZpResource {
public:
    // Resource kinds of findResource.
    static constexpr int32_t kText = 0;       // named text, e.g. "PROTOS_FILE"
    static constexpr int32_t kUrnFolders = 5; // ";"-separated folders serving a URN authority

    // File kinds of findFile.
    static constexpr int32_t kHelpFile = 0;
    static constexpr int32_t kPlatformPage = 1;

    // The registered string of id, else a copy of def; null when def is null.
    static char* findString(int32_t id, const char* def);
    static void freeString(char* text);
    // Replaces the string of id (null removes it).
    static void registerString(int32_t id, const char* text);

    // The registered resource of kind and name, or null. size (when given) receives
    // the byte count without the added terminator. For kUrnFolders an unregistered
    // authority falls back to the installed folder <data>/urn/<authority> when it
    // exists; an authority holding '/', '\' or ".." is refused.
    static char* findResource(int32_t kind, const char* name, size_t* size = nullptr);
    static void registerResource(int32_t kind, const char* name, const void* data, size_t size);
    static void registerResource(const char* name, const void* data, size_t size)
    {
        registerResource(kText, name, data, size);
    }
    static void unregisterResource(int32_t kind, const char* name);

    // Path of an installed file (kHelpFile: <data>/help/index.html, kPlatformPage:
    // <data>/platform.html) when it exists, else null. <data> is HALVORN_DATA, else
    // share/halvorn beside the folder of this library. Free with freeString.
    static char* findFile(int32_t kind);
    // The installation's data folder (may not exist).
    static char* dataFolder();

    // Drops what was looked up on demand. Registered resources stay: the libraries
    // that registered them are still loaded.
    static void freeLibrary();
};
