/*
 * Runs a server script as a child process and learns its ports from what it prints. The
 * constructor clears the proxy variables, makes a temporary folder with a self-signed certificate,
 * joins two pipes to the child's stdin and stdout, and stores the ports that the URL builders use
 * later. The destructor ends the child, waits for it and then removes the folder. If the ports are
 * not read they stay 0, and running() answers false.
 */
#include "ZuHttpFixture.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

extern char** environ;

ZuHttpFixture::ZuHttpFixture(const std::string& python, const std::string& script,
                             const std::vector<std::string>& extra) {
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy",
                             "no_proxy", "NO_PROXY"})
        unsetenv(name);
    char pattern[] = "/tmp/halvorn-http-XXXXXX";
    if (!mkdtemp(pattern)) return;
    mFolder = pattern;
    std::string key = mFolder + "/key.pem";
    mCert = mFolder + "/cert.pem";
    std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + key + "' -out '" + mCert +
                       "' -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1";
    bool haveCert = std::system(make.c_str()) == 0;

    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    // The child must not hold a write end of its own stdin, or closing mInput in the parent would
    // not give it end of file.
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    std::vector<std::string> args{python, script};
    if (haveCert) args.insert(args.end(), {"--cert", mCert, "--key", key});
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int spawned = posix_spawn(&mPid, python.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends. With fromChild[1] still open here, fscanf below would
    // wait forever if the child died without printing.
    close(toChild[0]);
    close(fromChild[1]);
    mInput = toChild[1];
    if (spawned != 0) {
        mPid = -1;
        close(fromChild[0]);
        return;
    }
    FILE* out = fdopen(fromChild[0], "r");
    int http = 0, https = 0, closedPort = 0;
    if (out && std::fscanf(out, "PORTS %d %d %d", &http, &https, &closedPort) == 3) {
        mHttpPort = http;
        mHttpsPort = https;
        mClosedPort = closedPort;
    }
    if (out) std::fclose(out);
}

ZuHttpFixture::~ZuHttpFixture() {
    // End of file on stdin is the only signal to stop that the child gets from here, so it comes
    // before waitpid, which blocks until the child has exited.
    if (mInput >= 0) close(mInput);
    if (mPid > 0) {
        int status = 0;
        waitpid(mPid, &status, 0);
    }
    if (!mFolder.empty()) std::filesystem::remove_all(mFolder);
}

std::string ZuHttpFixture::http(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(mHttpPort) + path;
}

std::string ZuHttpFixture::https(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(mHttpsPort) + path;
}

std::string ZuHttpFixture::closed(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(mClosedPort) + path;
}
