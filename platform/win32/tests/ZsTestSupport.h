#pragma once
// Shared by the system-services tests: a fresh configuration folder per test, the log's
// lines collected, and waiting for a condition another thread makes true.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZpLog.h"

class ZsLogCapture {
public:
    ZsLogCapture() { mLog = ZpLog::create("win32-test", &ZsLogCapture::receive, this); }
    ~ZsLogCapture() {
        if (mLog) ZpLog::destroy();
    }
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLines;
    }
    bool contains(const std::string& text) {
        for (const std::string& line : lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

private:
    static void receive(void* self, ZpLevel, const char* text) {
        auto* capture = static_cast<ZsLogCapture*>(self);
        std::lock_guard<std::mutex> lock(capture->mMutex);
        capture->mLines.emplace_back(text);
    }
    ZpLog* mLog = nullptr;
    std::mutex mMutex;
    std::vector<std::string> mLines;
};

// Points HALVORN_CONFIG at a fresh folder (readable by every user) for each test.
class ZsConfigTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/halvorn-win32-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        chmod(folder.c_str(), 0755);
        const char* old = std::getenv("HALVORN_CONFIG");
        saved = old ? old : "";
        hadOld = old != nullptr;
        setenv("HALVORN_CONFIG", (folder + "/config").c_str(), 1);
    }
    void TearDown() override {
        if (hadOld)
            setenv("HALVORN_CONFIG", saved.c_str(), 1);
        else
            unsetenv("HALVORN_CONFIG");
        std::filesystem::remove_all(folder);
    }
    std::string registryFolder() const { return folder + "/config/registry"; }
    std::string folder, saved;
    bool hadOld = false;
};

// Yields until the condition holds; the condition is set by another thread without delay.
template <class F>
bool zsSpinUntil(F condition) {
    for (long i = 0; i < 200000000L; ++i) {
        if (condition()) return true;
        std::this_thread::yield();
    }
    return false;
}
