/*
 * Turns a plain library name into a file name and tries it in the folders of the library path,
 * then in the toolkit's own folder, and last through the system loader's search. Names are checked
 * before any file is touched; openPath takes its path as given. Each open call clears the calling
 * thread's error text, and a failure is both reported and kept there.
 */
#include "ZptLibraryResolver.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "ZptDiagnostics.h"

namespace {

thread_local std::string t_lastError;

// The text must be longer than the suffix, so a name that is nothing but ".dll" is not stripped to
// nothing.
bool endsWithNoCase(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() > n && strncasecmp(s.c_str() + s.size() - n, suffix, n) == 0;
}

void fail(std::string why) {
    // Reporting comes first because the move below empties the string.
    ZptReportError("%s", why.c_str());
    t_lastError = std::move(why);
}

void* tryOpen(const std::string& file, std::string& errors) {
    // Clears any older message, so that the one read after a failure belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes a missing symbol fail here and not at a later call. RTLD_LOCAL keeps the
    // exports out of other libraries' symbol lookup, so back-ends can export the same entry names.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        if (!errors.empty()) errors += "; ";
        errors += why ? why : file;
    }
    return handle;
}

}  // namespace

bool ZptLibraryResolver::isAcceptableName(const char* name) {
    if (!name || !*name) return false;
    return !std::strchr(name, '/') && !std::strchr(name, '\\') && !std::strstr(name, "..");
}

std::string ZptLibraryResolver::fileNameFor(const char* name) {
    if (!isAcceptableName(name)) return "";
    std::string base = name;
    // The order matters for a double ending: "Foo.so.DLL" loses both and becomes "libFoo.so".
    if (endsWithNoCase(base, ".dll")) base.resize(base.size() - 4);
    if (endsWithNoCase(base, ".so")) base.resize(base.size() - 3);
    if (base.empty()) return "";
    return "lib" + base + ".so";
}

std::string ZptLibraryResolver::toolkitFolder() {
    Dl_info info;
    // Passing the address of a function in this library makes dladdr name the file it was loaded
    // from.
    if (!dladdr(reinterpret_cast<void*>(&ZptLibraryResolver::toolkitFolder), &info) || !info.dli_fname) return "";
    std::string file = info.dli_fname;
    size_t slash = file.rfind('/');
    if (slash == std::string::npos) return "";
    // A file directly under the root has its slash at 0, where the cut would give an empty string,
    // the sign of failure.
    return slash == 0 ? "/" : file.substr(0, slash);
}

std::vector<std::string> ZptLibraryResolver::candidatePaths(const char* name) {
    std::vector<std::string> paths;
    std::string file = fileNameFor(name);
    if (file.empty()) return paths;
    auto add = [&](std::string folder) {
        if (folder.empty()) return;
        if (folder.back() != '/') folder += '/';
        paths.push_back(folder + file);
    };
    // The library path comes first, so a test or a developer can put a library in front
    // of the installed one of the same name.
    if (const char* list = std::getenv("HALVORN_LIBRARY_PATH")) {
        std::string all = list;
        size_t start = 0;
        // "/a::/b" gives "/a", an empty piece that add drops, and "/b". After the last piece start
        // is one past the size, which ends the loop.
        while (start <= all.size()) {
            size_t colon = all.find(':', start);
            if (colon == std::string::npos) colon = all.size();
            add(all.substr(start, colon - start));
            start = colon + 1;
        }
    }
    add(toolkitFolder());
    return paths;
}

std::string ZptLibraryResolver::installedCopy(const char* name) {
    for (const std::string& candidate : candidatePaths(name)) {
        struct stat status {};
        // Takes the first regular file without loading it, so the result can differ from what
        // openByName ends up using if that file fails to load.
        if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return candidate;
    }
    return "";
}

bool ZptLibraryResolver::sameLibrary(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    const fs::path first = fs::path(a).lexically_normal();
    const fs::path second = fs::path(b).lexically_normal();
    if (first == second) return true;
    // Only the folders are resolved through links, so two different file names count as different
    // libraries even when one links to the other.
    if (first.filename() != second.filename()) return false;
    std::error_code error;
    const fs::path folder = fs::canonical(first.parent_path(), error);
    // A folder that cannot be resolved, such as a missing one, means no match.
    if (error) return false;
    const fs::path other = fs::canonical(second.parent_path(), error);
    return !error && folder == other;
}

void* ZptLibraryResolver::openByName(const char* name) {
    t_lastError.clear();
    if (!isAcceptableName(name)) {
        fail(std::string("library name refused: \"") + (name ? name : "(null)") + "\"");
        return nullptr;
    }
    std::string file = fileNameFor(name);
    if (file.empty()) {
        fail(std::string("library name refused: \"") + name + "\"");
        return nullptr;
    }
    std::string errors;
    for (const std::string& path : candidatePaths(name)) {
        // Absent files are skipped silently, which keeps the final message to real load errors.
        if (access(path.c_str(), F_OK) != 0) continue;
        // A file that exists but fails to load is reported; a later folder may still hold a good copy.
        if (void* handle = tryOpen(path, errors)) return handle;
    }
    // Without a slash in the name, dlopen searches the system's own library places.
    if (void* handle = tryOpen(file, errors)) return handle;
    fail("library \"" + std::string(name) + "\" not loaded: " + errors);
    return nullptr;
}

void* ZptLibraryResolver::openPath(const char* path) {
    t_lastError.clear();
    if (!path || !*path) {
        fail("library path is empty");
        return nullptr;
    }
    std::string errors;
    if (void* handle = tryOpen(path, errors)) return handle;
    fail("library \"" + std::string(path) + "\" not loaded: " + errors);
    return nullptr;
}

// The pointer holds until the next open on the same thread; after a successful open the text is
// empty.
const char* ZptLibraryResolver::lastError() { return t_lastError.c_str(); }
