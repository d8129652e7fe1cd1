/*
 * Decides whether an address may be opened, then hands it to xdg-open as a child process.
 * argumentFor() passes web addresses through and turns a file address into the help page's path if
 * it names that page; open() starts the program with the result. A detached thread collects the
 * child's exit status, so the caller does not wait for it.
 */
#include "ZpWebBrowser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "ZpLog.h"
#include "ZpResource.h"
#include "ZuUrl.h"

extern char** environ;

namespace {

constexpr uint32_t kNotOpened = 0x800006dcu;

// The installed help page, as a path without "." or ".." parts; empty when there is none.
std::string helpPage() {
    char* found = ZpResource::findFile(ZpResource::kHelpFile);
    if (!found) return {};
    std::error_code error;
    std::filesystem::path const page = std::filesystem::weakly_canonical(found, error);
    // The path object has its own copy by now, so the found string can be released whether or not
    // the resolving worked.
    ZpResource::freeString(found);
    return error ? std::string() : page.string();
}

}  // namespace

bool ZpWebBrowser::argumentFor(const std::string& url, std::string& argument) {
    std::string const scheme = ZuUrl::scheme(url);
    if (scheme == "http" || scheme == "https") {
        argument = url;
        return true;
    }
    std::string path;
    if (scheme != "file" || !ZuUrl::filePath(url, path)) return false;
    std::error_code error;
    // Both paths are resolved before they are compared, so "/a/../b/x.html" and "/b/x.html" count
    // as the same page.
    std::filesystem::path const asked = std::filesystem::weakly_canonical(path, error);
    std::string const help = helpPage();
    // With no help page installed, every file address is refused here.
    if (error || help.empty() || asked.string() != help) return false;
    argument = help;
    return true;
}

bool ZpWebBrowser::open(const std::string& url) {
    std::string argument;
    if (!argumentFor(url, argument)) {
        ZpLog::postWarn(kNotOpened, "'%s' is not opened in a web browser: only http, https and the player's help page are",
                        url.c_str());
        return false;
    }
    char program[] = "xdg-open";
    char* const argv[] = {program, argument.data(), nullptr};
    pid_t child = 0;
    // The error number is the return value, not errno, and the program is looked up through PATH.
    int const failed = posix_spawnp(&child, program, nullptr, nullptr, argv, environ);
    // Told as the page is opened: the help page by its own path, not the one it was found by.
    std::string const page = argument;
    if (failed != 0) {
        if (failed == ENOENT)
            ZpLog::postWarn(kNotOpened,
                            "'%s' is not opened: xdg-open, which opens web pages, was not found; installing the "
                            "xdg-utils package provides it",
                            page.c_str());
        else
            ZpLog::postWarn(kNotOpened, "'%s' is not opened: xdg-open could not be started (%s)", page.c_str(),
                            std::strerror(failed));
        return false;
    }
    ZpLog::postTrace("Opening '%s' in a web browser\n", page.c_str());
    // xdg-open may wait for the browser: it is reaped aside, and says so when it found none.
    std::thread([child, url = page] {
        // The thread outlives open(), so it works on its own copies of the process id and the
        // text.
        int status = 0;
        pid_t reaped;
        // A signal can interrupt the wait; without the retry the child would stay unreaped.
        while ((reaped = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
        // The status means something only once the child was really reaped. A zero exit is left
        // unlogged.
        if (reaped == child && WIFEXITED(status) && WEXITSTATUS(status) != 0)
            ZpLog::postWarn(kNotOpened, "'%s' is not opened: xdg-open could not open it (exit status %d)",
                            url.c_str(), WEXITSTATUS(status));
        else if (reaped == child && WIFSIGNALED(status))
            ZpLog::postWarn(kNotOpened, "'%s' is not opened: xdg-open was ended by signal %d", url.c_str(),
                            WTERMSIG(status));
    }).detach();
    return true;
}
