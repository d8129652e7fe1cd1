#pragma once
// Finds libraries by name. A name N is the file libN.so (a trailing ".dll" or ".so" on N is
// accepted and dropped, so names written for other systems keep working), searched:
//   1. in each folder of HALVORN_LIBRARY_PATH (colon-separated, read at every call),
//   2. beside the toolkit library itself,
//   3. by the system's own search (dlopen of the bare file name).
// Names come from worlds and databases, so a name holding '/', '\\' or ".." is refused.
#include <string>
#include <vector>

class ZptLibraryResolver {
public:
    // True when the name may be used as a library name (non-empty, no path parts).
    static bool isAcceptableName(const char* name);

    // "hv10_vrml1to2" -> "libhv10_vrml1to2.so". Empty for an unacceptable name.
    static std::string fileNameFor(const char* name);

    // The folder that holds the toolkit library (no trailing slash), or "" when unknown.
    static std::string toolkitFolder();

    // Full paths tried in steps 1 and 2, in order (existing or not).
    static std::vector<std::string> candidatePaths(const char* name);

    // The first of those paths that is a file: the copy a load by name takes before any
    // other; "" when there is none.
    static std::string installedCopy(const char* name);

    // The same file name in the same folder, whichever way the folder is spelled. Another
    // build's folder may hold a file of the same name, or even the same file through a
    // link: only the folder decides.
    static bool sameLibrary(const std::string& a, const std::string& b);

    // dlopen handle for the name following the rules above, or null (reported, with the
    // reason kept for lastError()).
    static void* openByName(const char* name);

    // dlopen handle for an explicit path, or null (reported).
    static void* openPath(const char* path);

    // Text of the last failure on the calling thread ("" when none).
    static const char* lastError();
};
