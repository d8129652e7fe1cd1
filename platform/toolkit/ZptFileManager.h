#pragma once
// File services.
class ZptPath;

class ZptFileManager {
public:
    // The process's file manager (never null, never deleted).
    static ZptFileManager* getManager();

    bool exists(const char* path) const;     // any kind of file; false for null or ""
    bool exists(const ZptPath& path) const;
    bool isDirectory(const char* path) const;

private:
    ZptFileManager() = default;
};
