#pragma once
// A loaded shared library. Deleting the object unloads it (the system keeps it while other
// handles to it remain).
class ZptPath;

class ZptLibrary {
public:
    // By name (see ZptLibraryResolver): refuses names with '/', '\\' or "..". Null on failure.
    static ZptLibrary* open(const char* name);
    static ZptLibrary* openByName(const char* name);
    // By explicit path, for callers that hold a path on purpose (a registered back-end).
    static ZptLibrary* open(const ZptPath& path);
    static ZptLibrary* openPath(const char* path);

    ~ZptLibrary();
    ZptLibrary(const ZptLibrary&) = delete;
    ZptLibrary& operator=(const ZptLibrary&) = delete;

    // Address of an exported symbol, or null.
    void* symbol(const char* name) const;

    // The system handle (dlopen), for layers that need it.
    void* getHandle() const { return handle_; }

private:
    explicit ZptLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};
