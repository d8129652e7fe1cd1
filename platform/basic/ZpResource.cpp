/*
 * Looks up strings, named data blocks and installed files, and hands each result out as a malloc'd
 * copy. Registered entries live in one mutex-guarded table set. URN folders that nobody
 * registered, and the help and platform pages, are looked for on disk under a data folder taken
 * from the environment or from where the library was loaded. Because results are copies, they stay
 * valid when an entry is later replaced or removed.
 */
#include "ZpResource.h"

#include "ZpLog.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace {

struct Tables {
    std::mutex mutex;
    std::map<int32_t, std::string> strings;
    std::map<std::pair<int32_t, std::string>, std::string> resources;
    std::string libraryFolder; // found on demand, dropped by freeLibrary
};

// Made on first use and never destroyed: libraries register from their static
// initialisers, in any order, and may look up from static destructors.
Tables& tables()
{
    static Tables* t = new Tables;
    return *t;
}

// The terminating zero is not part of size, so binary data may hold zeros. Empty input gives an
// allocated "" and not null, which keeps "found but empty" apart from "not found".
char* copyOf(const char* data, size_t size)
{
    char* p = static_cast<char*>(std::malloc(size + 1));
    if (!p)
        return nullptr;
    if (size)
        std::memcpy(p, data, size);
    p[size] = '\0';
    return p;
}

bool isFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isPlainName(const char* name)
{
    if (!name || !*name || std::strstr(name, ".."))
        return false;
    for (const char* p = name; *p; ++p) {
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed,
        // and names in UTF-8 would be refused as control characters.
        if (*p == '/' || *p == '\\' || static_cast<unsigned char>(*p) < 0x20)
            return false;
    }
    return true;
}

// The folder that holds this library, found through the dynamic loader.
std::string libraryFolder()
{
    Tables& t = tables();
    // The mutex is not recursive, so no caller may hold it here.
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.libraryFolder.empty()) {
        Dl_info info{};
        // Any function inside this library would serve as the address to look up. If the lookup
        // fails the folder stays empty and the next call tries again.
        if (dladdr(reinterpret_cast<void*>(&ZpResource::freeLibrary), &info) && info.dli_fname) {
            std::string path = info.dli_fname;
            size_t slash = path.rfind('/');
            t.libraryFolder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
        }
    }
    return t.libraryFolder;
}

std::string dataFolderPath()
{
    // Read on every call, so a changed variable takes effect at once. Otherwise a library in
    // /opt/x/lib gives /opt/x/lib/../share/halvorn.
    const char* data = std::getenv("HALVORN_DATA");
    if (data && *data)
        return data;
    std::string lib = libraryFolder();
    if (lib.empty())
        return std::string();
    return lib + "/../share/halvorn";
}

} // namespace

char* ZpResource::findString(int32_t id, const char* def)
{
    Tables& t = tables();
    {
        // The copy is made under the lock, since another thread could replace the string. The
        // default is copied too, so the caller frees either result the same way.
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.strings.find(id);
        if (it != t.strings.end())
            return copyOf(it->second.data(), it->second.size());
    }
    return def ? copyOf(def, std::strlen(def)) : nullptr;
}

void ZpResource::freeString(char* text)
{
    std::free(text);
}

void ZpResource::registerString(int32_t id, const char* text)
{
    Tables& t = tables();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (text)
        t.strings[id] = text;
    else
        t.strings.erase(id);
}

char* ZpResource::findResource(int32_t kind, const char* name, size_t* size)
{
    // A lookup that finds nothing leaves 0 here.
    if (size)
        *size = 0;
    if (!name)
        return nullptr;
    Tables& t = tables();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.resources.find({kind, std::string(name)});
        if (it != t.resources.end()) {
            if (size)
                *size = it->second.size();
            return copyOf(it->second.data(), it->second.size());
        }
    }
    // Reached only after the lock is released, because dataFolderPath may take it again. A
    // registered entry wins over the folder on disk, and the result here is the folder's path,
    // such as /data/urn/acme for acme.
    if (kind == kUrnFolders) {
        if (!isPlainName(name)) {
            ZpLog::postWarn(0x80000003u, "URN authority '%s' refused: not a plain name", name);
            return nullptr;
        }
        std::string data = dataFolderPath();
        if (data.empty())
            return nullptr;
        std::string folder = data + "/urn/" + name;
        if (!isFolder(folder))
            return nullptr;
        if (size)
            *size = folder.size();
        return copyOf(folder.data(), folder.size());
    }
    return nullptr;
}

void ZpResource::registerResource(int32_t kind, const char* name, const void* data, size_t size)
{
    // Null data is accepted with size 0 and registers an empty resource.
    if (!name || (!data && size)) {
        ZpLog::postError(0xc0000009u, "ZpResource::registerResource: missing name or data");
        return;
    }
    Tables& t = tables();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.resources[{kind, std::string(name)}] = std::string(static_cast<const char*>(data), size);
}

void ZpResource::unregisterResource(int32_t kind, const char* name)
{
    if (!name)
        return;
    Tables& t = tables();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.resources.erase({kind, std::string(name)});
}

char* ZpResource::findFile(int32_t kind)
{
    const char* relative;
    switch (kind) {
    case kHelpFile: relative = "/help/index.html"; break;
    case kPlatformPage: relative = "/platform.html"; break;
    default: return nullptr;
    }
    std::string data = dataFolderPath();
    if (data.empty())
        return nullptr;
    std::string path = data + relative;
    if (!isFile(path))
        return nullptr;
    return copyOf(path.data(), path.size());
}

char* ZpResource::dataFolder()
{
    std::string data = dataFolderPath();
    if (data.empty())
        return nullptr;
    return copyOf(data.data(), data.size());
}

void ZpResource::freeLibrary()
{
    Tables& t = tables();
    std::lock_guard<std::mutex> lock(t.mutex);
    // The next lookup that needs the folder finds it afresh; registered strings and resources
    // stay.
    t.libraryFolder.clear();
}
