/*
 * Maps libcurl at run time and fills a table of its entry points, so callers use it without
 * linking to it. load opens the file, resolves every entry and initialises the library; get does
 * this once for the process and keeps the answer, including a null one.
 */
#include "ZuCurlLibrary.h"

#include <dlfcn.h>

#include <memory>

#include "ZpLog.h"

namespace {

constexpr uint32_t kErrorCode = 0xc0000070u;

// Entry is deduced from the table's member, so the symbol is cast to the type that curl's header
// declares. A false result ends the chain in load, which leaves one logged error for the first
// missing entry.
template <class Entry>
bool find(void* library, const char* name, Entry& entry, const char* file) {
    entry = reinterpret_cast<Entry>(::dlsym(library, name));
    if (entry) return true;
    ZpLog::postError(kErrorCode, "Downloads over http are not possible: '%s' has no %s", file, name);
    return false;
}

}  // namespace

const ZuCurlLibrary* ZuCurlLibrary::load(const char* file) {
    // RTLD_NOW makes unresolved symbols fail here instead of in the middle of a transfer;
    // RTLD_LOCAL keeps curl's names out of later symbol lookups.
    void* library = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror clears the message as it returns it, so it is read once, and it may be null.
        const char* why = ::dlerror();
        ZpLog::postError(kErrorCode, "Downloads over http are not possible: %s cannot be loaded (%s)", file,
                         why ? why : "no reason given");
        return nullptr;
    }
    auto curl = std::make_unique<ZuCurlLibrary>();
    bool ok = find(library, "curl_global_init", curl->globalInit, file) &&
              find(library, "curl_version_info", curl->versionInfo, file) &&
              find(library, "curl_easy_init", curl->easyInit, file) &&
              find(library, "curl_easy_setopt", curl->easySetopt, file) &&
              find(library, "curl_easy_getinfo", curl->easyGetinfo, file) &&
              find(library, "curl_easy_pause", curl->easyPause, file) &&
              find(library, "curl_easy_strerror", curl->easyStrerror, file) &&
              find(library, "curl_easy_cleanup", curl->easyCleanup, file) &&
              find(library, "curl_multi_init", curl->multiInit, file) &&
              find(library, "curl_multi_add_handle", curl->multiAddHandle, file) &&
              find(library, "curl_multi_remove_handle", curl->multiRemoveHandle, file) &&
              find(library, "curl_multi_perform", curl->multiPerform, file) &&
              find(library, "curl_multi_info_read", curl->multiInfoRead, file) &&
              find(library, "curl_multi_poll", curl->multiPoll, file) &&
              find(library, "curl_multi_wakeup", curl->multiWakeup, file) &&
              find(library, "curl_multi_cleanup", curl->multiCleanup, file);
    // The library stays mapped either way: unmapping it would need every caller gone first.
    if (!ok) return nullptr;
    curl->globalInit(CURL_GLOBAL_DEFAULT);
    // The table is given up for the life of the process, as callers keep plain pointers to it.
    return curl.release();
}

const ZuCurlLibrary* ZuCurlLibrary::get() {
    // The run-time name of the library the player was built against.
    static const ZuCurlLibrary* const curl = load("libcurl.so.4");
    return curl;
}
