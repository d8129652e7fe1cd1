#pragma once
// The test web server (http_fixture.py) in a process of its own on 127.0.0.1, with an https
// twin whose certificate openssl makes for the run. Ends when this object goes.
#include <sys/types.h>

#include <string>
#include <vector>

class ZuHttpFixture {
public:
    // python: the interpreter; script: the server; extra: more of its options (--root DIR,
    // --log FILE). The proxy variables are cleared first.
    ZuHttpFixture(const std::string& python, const std::string& script, const std::vector<std::string>& extra = {});
    ~ZuHttpFixture();
    ZuHttpFixture(const ZuHttpFixture&) = delete;
    ZuHttpFixture& operator=(const ZuHttpFixture&) = delete;

    bool running() const { return mHttpPort != 0; }
    bool hasHttps() const { return mHttpsPort != 0; }
    std::string http(const std::string& path) const;
    std::string https(const std::string& path) const;
    // A URL on a port nobody listens on.
    std::string closed(const std::string& path) const;
    // The certificate the https server presents (its own authority).
    const std::string& certificate() const { return mCert; }

private:
    std::string mFolder;
    std::string mCert;
    pid_t mPid = -1;
    int mInput = -1;
    int mHttpPort = 0;
    int mHttpsPort = 0;
    int mClosedPort = 0;
};
