/*
 * Answers questions about paths through stat, which follows symbolic links, so a dangling link
 * counts as missing and a link to a folder as a directory.
 */
#include "ZptFileManager.h"

#include <sys/stat.h>

#include "ZptPath.h"

ZptFileManager* ZptFileManager::getManager() {
    static ZptFileManager manager;
    return &manager;
}

bool ZptFileManager::exists(const char* path) const {
    struct stat st;
    return path && *path && ::stat(path, &st) == 0;
}

bool ZptFileManager::exists(const ZptPath& path) const { return exists(path.getText()); }

bool ZptFileManager::isDirectory(const char* path) const {
    struct stat st;
    return path && *path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}
