// The control's moniker downloads against the test web server on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "VbString.h"
#include "ZpFetchRequest.h"
#include "ZsWin32.h"
#include "ZuBindRun.h"
#include "ZuHttpFixture.h"
#include "ZxTestControl.h"

namespace {

// Drives the control's downloads against a local web server and judges them by the ordered text
// log that the control's streams keep. A test calls fetchUrl, pumps messages through runUntil
// until a "close" entry shows the transfer is over, then compares the entries before it. The
// server is shared by the suite, while the request and the control belong to one test.
const std::string kWorld = "#VRML V2.0 utf8\nShape { geometry Box { size 1 2 3 } }\n";

// Builds the log entry expected for a close. The request's address is part of it, so a close
// carrying another request would not match.
std::string closeText(int status, ZpFetchRequest* request) {
    char text[64];
    std::snprintf(text, sizeof text, "close %d %p", status, static_cast<void*>(request));
    return text;
}

// Runs the loop until done holds (a bound against hangs, not a clock).
bool runUntil(const std::function<bool()>& done) {
    // The deadline is looked at only after a pump and a check, so done is tested at least once and
    // a condition met by the last pump still counts.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        ZxTestControl::pump();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Sleeps until a message arrives, but at most 50 ms, so that a condition that changes
        // without a message is noticed too.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
}

bool closed(const ZxTestControl& control) { return !control.streams.only("close").empty(); }

class ZxHttpDownloadsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { server = new ZuHttpFixture(ZU_PYTHON, ZU_HTTP_FIXTURE); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server->running()); }
    void TearDown() override {
        // Cleared here rather than in the test that sets it, so an assertion that leaves that test
        // early cannot pass the short timeout on to the next one.
        unsetenv("HALVORN_DOWNLOAD_TIMEOUT");
        EXPECT_TRUE(zuSettle());
        request->unref();
    }
    static ZuHttpFixture* server;
    // A real one: the downloads ask it whose download it is.
    ZpFetchRequest* const request = [] {
        // The fixture holds its own reference for the whole test; TearDown gives it back only
        // after settling, so late work still finds the request alive.
        auto* made = new ZpFetchRequest(VbString("test"), VbString(""), nullptr);
        made->ref();
        return made;
    }();
};
ZuHttpFixture* ZxHttpDownloadsTest::server = nullptr;

TEST_F(ZxHttpDownloadsTest, AWorldStreamsInContiguousSceneSizedBlocks) {
    ZxTestControl control;
    std::string url = server->http("/big.wrl");
    control.downloads.fetchUrl(VbString(url.c_str()), nullptr, request);
    ASSERT_TRUE(runUntil([&] { return closed(control); }));
    auto calls = control.streams.calls;
    // Guards the index arithmetic below. With blocks of at most 256000 bytes, 600000 bytes need at
    // least three writes, for example 256000, 256000 and 88000.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls.front(), "open application/octet-stream " + url);
    long next = 0;
    for (const std::string& call : control.streams.only("write")) {
        long offset = 0, length = 0;
        ASSERT_EQ(std::sscanf(call.c_str(), "write %ld %ld", &offset, &length), 2);
        // Each block must start where the one before it ended: a gap or an overlap fails here, and
        // a missing tail fails at the total below.
        EXPECT_EQ(offset, next);
        EXPECT_LE(length, 256000);
        next = offset + length;
    }
    EXPECT_EQ(next, 600000);
    EXPECT_EQ(calls[calls.size() - 2], "end 0");
    EXPECT_EQ(calls.back(), closeText(0, request));
    EXPECT_EQ(control.downloads.activeCount(), 0u);
}

TEST_F(ZxHttpDownloadsTest, FailuresEndWithStatusTwoAndOnlyTheWorldIsGivenUp) {
    {
        ZxTestControl control;
        control.downloads.fetchUrl(VbString(server->http("/missing.wrl").c_str()), nullptr, request);
        ASSERT_TRUE(runUntil([&] { return closed(control); }));
        // A failure before any data logs neither an open nor a write, only the end and the close.
        EXPECT_EQ(control.streams.calls, (std::vector<std::string>{"end 2", closeText(2, request)}));
        EXPECT_EQ(control.noWorldCalls, 0);
    }
    {
        ZxTestControl control;
        // A null request stands for the control's own world, so this failure is the one that
        // reports that there is no world.
        control.downloads.fetchUrl(VbString(server->http("/error.wrl").c_str()), nullptr, nullptr);
        ASSERT_TRUE(runUntil([&] { return closed(control); }));
        EXPECT_EQ(control.noWorldCalls, 1);
    }
    {
        // Cut off after some data: a failed download, not a complete one.
        setenv("HALVORN_DOWNLOAD_TIMEOUT", "1", 1);
        ZxTestControl control;
        control.downloads.fetchUrl(VbString(server->http("/stall.wrl").c_str()), nullptr, request);
        ASSERT_TRUE(runUntil([&] { return closed(control); }));
        EXPECT_EQ(control.streams.only("write").size(), 1u);
        EXPECT_EQ(control.streams.only("end"), (std::vector<std::string>{"end 2"}));
        EXPECT_EQ(control.streams.calls.back(), closeText(2, request));
    }
}

TEST_F(ZxHttpDownloadsTest, ASceneThatGoesMidTransferHearsNothingMore) {
    ZxTestControl control;
    control.downloads.fetchUrl(VbString(server->http("/stall.wrl").c_str()), nullptr, request);
    // Waits for the first block, so that the scene goes while the transfer is under way and not
    // before it began.
    ASSERT_TRUE(runUntil([&] { return !control.streams.only("write").empty(); }));
    size_t heard = control.streams.calls.size();
    control.downloads.sceneGone();
    control.hasScene = false;
    EXPECT_TRUE(zuSettle());
    // Not even an end or a close may be logged once the scene is gone.
    EXPECT_EQ(control.streams.calls.size(), heard);
    EXPECT_EQ(control.downloads.activeCount(), 0u);
}

TEST_F(ZxHttpDownloadsTest, RelativeUrlsResolveThroughTheSitesBindHost) {
    ZxTestControl control;
    control.site.page = server->http("/pages/index.html");
    control.downloads.fetchUrl(VbString("../world.wrl"), nullptr, request);
    ASSERT_TRUE(runUntil([&] { return closed(control); }));
    EXPECT_EQ(control.site.boundUrls, (std::vector<std::string>{server->http("/world.wrl")}));
    // The bytes are filed under the URL as it was asked for, although the bind went to the
    // resolved one: "../world.wrl" against /pages/index.html gives /world.wrl.
    EXPECT_EQ(control.streams.bytes["../world.wrl"], kWorld);
    EXPECT_EQ(control.streams.calls.back(), closeText(0, request));
}

TEST_F(ZxHttpDownloadsTest, ARemoteWorldsFileInlineIsRefused) {
    ZxTestControl control;
    control.src = server->http("/world.wrl");
    control.downloads.fetchUrl(VbString("file:///etc/hostname"), nullptr, request);
    // No messages are pumped after fetchUrl, so the refusal has to be complete when the call
    // returns.
    EXPECT_TRUE(control.streams.only("write").empty());
    EXPECT_EQ(control.streams.calls.back(), closeText(2, request));
}

}  // namespace
