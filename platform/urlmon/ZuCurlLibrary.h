#pragma once
// libcurl, mapped on the first transfer rather than with the player: worlds read from
// files never need it, and its dependencies cost every start tens of milliseconds. Each
// entry has the type the library's own header declares.
#include <curl/curl.h>

struct ZuCurlLibrary {
    decltype(&curl_global_init) globalInit;
    decltype(&curl_version_info) versionInfo;
    decltype(&curl_easy_init) easyInit;
    decltype(&curl_easy_setopt) easySetopt;
    decltype(&curl_easy_getinfo) easyGetinfo;
    decltype(&curl_easy_pause) easyPause;
    decltype(&curl_easy_strerror) easyStrerror;
    decltype(&curl_easy_cleanup) easyCleanup;
    decltype(&curl_multi_init) multiInit;
    decltype(&curl_multi_add_handle) multiAddHandle;
    decltype(&curl_multi_remove_handle) multiRemoveHandle;
    decltype(&curl_multi_perform) multiPerform;
    decltype(&curl_multi_info_read) multiInfoRead;
    decltype(&curl_multi_poll) multiPoll;
    decltype(&curl_multi_wakeup) multiWakeup;
    decltype(&curl_multi_cleanup) multiCleanup;

    // The process's library, loaded and initialised once; null, with one logged error, when
    // it cannot be loaded or lacks an entry.
    static const ZuCurlLibrary* get();
    // Loads the library file of that name (tests name one that is missing); null with the
    // error logged when it fails. The library stays mapped.
    static const ZuCurlLibrary* load(const char* file);
};
