// URL bindings against the test web server on 127.0.0.1: what streams, the result, the log
// line, and that nothing is left running.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "ZcText.h"
#include "ZsTestDriver.h"
#include "ZsTestSupport.h"
#include "ZuBindRun.h"
#include "ZuHttpFixture.h"
#include "ZuRecordingCallback.h"
#include "ZuTransferWorker.h"

namespace {

const std::string kWorld = "#VRML V2.0 utf8\nShape { geometry Box { size 1 2 3 } }\n";

// The pattern repeats every 251 bytes (0, 7, 14 and so on, with byte 36 giving 252 % 251 = 1).
// Since 251 is prime, a lost, doubled or swapped block of a power-of-two size shifts the pattern
// and fails the comparison.
std::string bigBody() {
    std::string body(600000, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = char((i * 7) % 251);
    return body;
}

class ZuHttpTest : public testing::Test {
protected:
    // One server serves the whole suite, so the tests must not depend on state that another one
    // left in it.
    static void SetUpTestSuite() { server = new ZuHttpFixture(ZU_PYTHON, ZU_HTTP_FIXTURE); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test binds against a
        // dead server.
        ASSERT_TRUE(server->running()) << "the test web server did not start";
        // A setting from the user's environment would change limits, timeouts or trust, and with
        // them the expected outcomes.
        for (const char* name : {"HALVORN_DOWNLOAD_LIMIT", "HALVORN_DOWNLOAD_TIMEOUT", "HALVORN_CA_FILE"})
            unsetenv(name);
    }
    void TearDown() override {
        // Waits for the worker to empty before the settings go, so a transfer of one test cannot
        // run on into the next.
        EXPECT_TRUE(zuSettle()) << "a transfer was left running";
        for (const char* name : {"HALVORN_DOWNLOAD_LIMIT", "HALVORN_DOWNLOAD_TIMEOUT", "HALVORN_CA_FILE"})
            unsetenv(name);
    }
    static ZuHttpFixture* server;
};
ZuHttpFixture* ZuHttpTest::server = nullptr;

// One download and what it must end with. The test binds to url under setting; expectOutcome reads
// the other fields, so a caller that has already run its binding can leave those two empty.
struct Case {
    const char* name;
    std::string url;
    // name=value set for the download; "" for none.
    std::string setting;
    // The result given with the stop notification, not what BindToStorage returned: that is
    // MK_S_ASYNCHRONOUS even for the rows that fail.
    HRESULT result;
    // Expected bytes; null: not checked.
    const std::string* body;
    std::string mimeType;
    // A piece of the error line logged; "" when nothing is logged.
    std::string logged;
};

// Compares a finished binding with its row. log must have been opened before the binding began, or
// its lines are missed. A failed ASSERT leaves only this function, so the caller goes on to its
// next row.
void expectOutcome(const Case& c, ZuRecordingCallback& callback, ZsLogCapture& log) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(callback.stopped);
    EXPECT_EQ(unsigned(callback.result), unsigned(c.result));
    ASSERT_FALSE(callback.events.empty());
    EXPECT_EQ(callback.events.front(), "start");
    // The stop is the last word, and said once.
    size_t stops = 0;
    // rfind with position 0 tests for a prefix, so this counts the events that begin with "stop",
    // whatever result follows.
    for (const std::string& e : callback.events) stops += e.rfind("stop", 0) == 0;
    EXPECT_EQ(stops, 1u);
    EXPECT_EQ(callback.events.back().rfind("stop", 0), 0u);
    if (c.body) {
        EXPECT_EQ(callback.bytes, *c.body);
    }
    // A success has at least a start, one data notification and the stop, which makes the index
    // below valid.
    if (c.result == S_OK) {
        // The last data notification carries the last-data flag and the whole size.
        ASSERT_GE(callback.events.size(), 3u);
        const std::string& last = callback.events[callback.events.size() - 2];
        // The flags are 4 | 8 = 12, plus 1 when the only notification is also the first. The 54
        // bytes of kWorld in one piece give "data 13 54"; the big file in several pieces gives
        // "data 12 600000".
        EXPECT_EQ(last, "data " + std::to_string(BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE |
                                                 (callback.dataCount == 1 ? BSCF_FIRSTDATANOTIFICATION : 0)) +
                            " " + std::to_string(callback.bytes.size()));
    }
    if (!c.mimeType.empty()) {
        EXPECT_EQ(callback.mimeType, c.mimeType);
    }
    // An empty text demands silence: a single captured line fails the row. The message after << is
    // evaluated only on failure, when there is a line for front() to return.
    if (c.logged.empty()) {
        EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    } else {
        EXPECT_TRUE(log.contains(c.logged)) << (log.lines().empty() ? "nothing logged" : log.lines().front());
    }
    // The callback lives on the test's stack, so a reference still held after the stop would
    // outlive the object.
    EXPECT_EQ(callback.refs, 1u) << "the binding kept the callback";
}

TEST_F(ZuHttpTest, DownloadsEndWithTheirResultAndLogLine) {
    const std::string big = bigBody();
    const std::string empty;
    const std::string dripped = kWorld.substr(0, 3);
    // The rows point at kWorld, big, empty and dripped, which therefore have to outlive them. A
    // failing row expects empty when no byte may reach the callback, and null when some may have
    // arrived before the limit or the timeout struck. Redirects are tried on both sides of the
    // limit of 10. In the slow drip the gaps of 2.5 s add up to more than the 3 s timeout, which
    // shows that silence is timed and not the whole download.
    const std::vector<Case> cases = {
        {"world", server->http("/world.wrl"), "", S_OK, &kWorld, "model/vrml", ""},
        {"chunked", server->http("/chunked.wrl"), "", S_OK, &kWorld, "model/vrml", ""},
        {"600 KB", server->http("/big.wrl"), "", S_OK, &big, "application/octet-stream", ""},
        {"404", server->http("/missing.wrl"), "", INET_E_OBJECT_NOT_FOUND, &empty, "", "HTTP status 404"},
        {"500", server->http("/error.wrl"), "", INET_E_DOWNLOAD_FAILURE, &empty, "", "HTTP status 500"},
        {"3 redirects", server->http("/redirect/3"), "", S_OK, &kWorld, "", ""},
        {"11 redirects", server->http("/redirect/11"), "", INET_E_REDIRECT_FAILED, &empty, "",
         "more than 10 redirects"},
        {"redirect to file:", server->http("/to-file"), "", INET_E_REDIRECT_FAILED, &empty, "",
         "a redirect to a scheme other than http or https"},
        {"redirect to ftp:", server->http("/to-ftp"), "", INET_E_REDIRECT_FAILED, &empty, "",
         "a redirect to a scheme other than http or https"},
        {"Content-Length over the limit", server->http("/length-over.wrl"), "HALVORN_DOWNLOAD_LIMIT=100K",
         INET_E_DOWNLOAD_FAILURE, &empty, "", "(HALVORN_DOWNLOAD_LIMIT)"},
        {"body over the limit", server->http("/body-over.wrl"), "HALVORN_DOWNLOAD_LIMIT=100K",
         INET_E_DOWNLOAD_FAILURE, nullptr, "", "(HALVORN_DOWNLOAD_LIMIT)"},
        {"stall", server->http("/stall.wrl"), "HALVORN_DOWNLOAD_TIMEOUT=1", INET_E_CONNECTION_TIMEOUT, nullptr, "",
         "no byte arrived for 1 seconds (HALVORN_DOWNLOAD_TIMEOUT)"},
        // Slower than a byte a second, but never silent for the timeout: it arrives whole.
        {"a byte every 2.5 s", server->http("/drip/2.5/3"), "HALVORN_DOWNLOAD_TIMEOUT=3", S_OK, &dripped,
         "model/vrml", ""},
        {"closed port", server->closed("/world.wrl"), "", INET_E_CANNOT_CONNECT, &empty, "", "cannot connect"},
    };
    for (const Case& c : cases) {
        ZsLogCapture log;
        // Splits at the first "=": "HALVORN_DOWNLOAD_TIMEOUT=1" sets that name to "1". It has to
        // be set before the binding starts.
        if (!c.setting.empty()) {
            size_t eq = c.setting.find('=');
            setenv(c.setting.substr(0, eq).c_str(), c.setting.substr(eq + 1).c_str(), 1);
        }
        ZuRecordingCallback callback;
        ZuBindRun run = zuBindAndRun(c.url, callback);
        // A failure here leaves the loop with the row's setting still in place; TearDown clears
        // it.
        ASSERT_EQ(run.started, MK_S_ASYNCHRONOUS) << c.name;
        ASSERT_TRUE(run.finished) << c.name;
        expectOutcome(c, callback, log);
        // The stop alone does not show that the worker has let go of the transfer. Waiting here
        // also keeps the setting in force until the transfer is over, and the next row starts
        // without it.
        EXPECT_TRUE(zuSettle()) << c.name;
        if (!c.setting.empty()) unsetenv(c.setting.substr(0, c.setting.find('=')).c_str());
    }
}

TEST_F(ZuHttpTest, CompressedWorldStreamsAsItsBytes) {
    ZuRecordingCallback callback;
    ZuBindRun run = zuBindAndRun(server->http("/world.wrz"), callback);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(callback.result, S_OK);
    // The two bytes read below must exist, so a shorter body ends the test here.
    ASSERT_GE(callback.bytes.size(), 2u);
    // Not decoded on the way: the scene gets the gzip bytes.
    EXPECT_EQ(static_cast<unsigned char>(callback.bytes[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(callback.bytes[1]), 0x8b);
    EXPECT_EQ(callback.mimeType, "application/x-gzip");
}

// SetUp cleared HALVORN_CA_FILE, so the first binding meets a certificate that no known authority
// vouches for. The later two add the server's certificate and must succeed.
TEST_F(ZuHttpTest, HttpsIsTrustedOnlyThroughTheAddedAuthority) {
    if (!server->hasHttps()) GTEST_SKIP() << "openssl made no certificate";
    {
        ZsLogCapture log;
        ZuRecordingCallback callback;
        ZuBindRun run = zuBindAndRun(server->https("/world.wrl"), callback);
        ASSERT_TRUE(run.finished);
        // The binding has already run, so url and setting stay empty. The null body leaves the
        // check for bytes to the line below.
        expectOutcome({"unknown authority", "", "", INET_E_SECURITY_PROBLEM, nullptr, "", "not trusted"}, callback,
                      log);
        EXPECT_TRUE(callback.bytes.empty());
    }
    {
        ZsLogCapture log;
        setenv("HALVORN_CA_FILE", server->certificate().c_str(), 1);
        ZuRecordingCallback callback;
        ZuBindRun run = zuBindAndRun(server->https("/world.wrl"), callback);
        ASSERT_TRUE(run.finished);
        expectOutcome({"added authority", "", "", S_OK, &kWorld, "model/vrml", ""}, callback, log);
    }
    {
        // Redirects keep to https's verification too.
        ZsLogCapture log;
        // Set again so that this block does not rely on the one before; TearDown removes it.
        setenv("HALVORN_CA_FILE", server->certificate().c_str(), 1);
        ZuRecordingCallback callback;
        ZuBindRun run = zuBindAndRun(server->https("/redirect/2"), callback);
        ASSERT_TRUE(run.finished);
        expectOutcome({"https redirects", "", "", S_OK, &kWorld, "", ""}, callback, log);
    }
}

TEST_F(ZuHttpTest, AbortEndsTheBindingWithNothingAfter) {
    ZuRecordingCallback callback;
    // The file is big so that more data is normally still due when the callback aborts at its
    // first data notification. Exactly three events then show that no further data came between
    // the abort and the stop.
    callback.abortAtData = 1;
    ZuBindRun run = zuBindAndRun(server->http("/big.wrl"), callback);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(unsigned(callback.result), unsigned(E_ABORT));
    ASSERT_EQ(callback.events.size(), 3u);
    EXPECT_EQ(callback.events[0], "start");
    // On a loaded machine the whole file can come in one notification, so only the first-data bit is sure.
    unsigned long flags = 0;
    // Reads the number after "data ", the flags; the size that follows them is ignored.
    ASSERT_EQ(std::sscanf(callback.events[1].c_str(), "data %lu", &flags), 1) << callback.events[1];
    EXPECT_TRUE(flags & BSCF_FIRSTDATANOTIFICATION) << callback.events[1];
    EXPECT_EQ(callback.events[2], "stop 0x80004004");
    // Settling also pumps this thread's messages, so a late notification would be delivered and
    // change the count checked next.
    EXPECT_TRUE(zuSettle());
    EXPECT_EQ(callback.events.size(), 3u);
}

// The abort comes from outside any notification here. The binding is started by hand because
// zuBindAndRun would wait for a stop that a stalled server does not bring about soon.
TEST_F(ZuHttpTest, ReleasedBindingStopsItsTransfer) {
    // A stalled download aborted after its start: the stop follows, the transfer goes.
    ZuRecordingCallback callback;
    IMoniker* moniker = nullptr;
    ASSERT_EQ(CreateURLMoniker(nullptr, ZcText::widen(server->http("/stall.wrl").c_str()).c_str(), &moniker), S_OK);
    IBindCtx* context = nullptr;
    CreateBindCtx(0, &context);
    RegisterBindStatusCallback(context, &callback, nullptr, 0);
    IStream* stream = nullptr;
    ASSERT_EQ(moniker->BindToStorage(context, nullptr, IID_IStream, reinterpret_cast<void**>(&stream)),
              MK_S_ASYNCHRONOUS);
    EXPECT_EQ(stream, nullptr);
    // The test gives up its context and moniker before the start is delivered, so the binding has
    // to keep alive whatever it needs.
    context->Release();
    moniker->Release();
    // Notifications arrive through this thread's messages; the callback has no binding to abort
    // until the start has been pumped.
    ZsTestDriver::pumpUntilIdle();
    ASSERT_NE(callback.binding, nullptr);
    EXPECT_EQ(callback.binding->Abort(), S_OK);
    // Delivers the stop while it waits, so stopped can be checked right after.
    EXPECT_TRUE(zuSettle());
    ASSERT_TRUE(callback.stopped);
    EXPECT_EQ(unsigned(callback.result), unsigned(E_ABORT));
    EXPECT_EQ(callback.refs, 1u);
}

}  // namespace
