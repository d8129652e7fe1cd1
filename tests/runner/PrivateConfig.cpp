/*
 * Points HALVORN_CONFIG at a fresh folder for the run, unless it already names one; folder_ then
 * stays empty, which tells the destructor to delete nothing.
 */
#include "PrivateConfig.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace halvorn {

PrivateConfig::PrivateConfig() {
    char const* named = std::getenv("HALVORN_CONFIG");
    if (named != nullptr && *named != 0) return;
    char const* temporary = std::getenv("TMPDIR");
    // A relative TMPDIR is passed over for /tmp.
    std::string pattern = std::string(temporary != nullptr && *temporary == '/' ? temporary : "/tmp") +
                          "/halvorn-test-config-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        // Without a folder of its own the run would write the user's: it refuses instead.
        std::fprintf(stderr, "no configuration folder of the tests' own could be made in %s: %s\n", pattern.c_str(),
                     std::strerror(errno));
        std::exit(1);
    }
    // By now mkdtemp has replaced the X's in pattern with the real name.
    folder_ = pattern;
    ::setenv("HALVORN_CONFIG", folder_.c_str(), 1);
}

PrivateConfig::~PrivateConfig() {
    if (folder_.empty()) return;
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing from the destructor.
    std::filesystem::remove_all(folder_, ignored);
}

}  // namespace halvorn
