// URL text rules, the layer's entry points, clipboard format names, file: bindings and the
// pause of a transfer whose reader lags.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "ZcText.h"
#include "ZsTestDriver.h"
#include "ZsTestSupport.h"
#include "ZsWin32.h"
#include "ZuBindRun.h"
#include "ZuRecordingCallback.h"
#include "ZuTransfer.h"
#include "ZuUrl.h"

namespace {

TEST(ZuUrlTest, SchemesAndValidUrls) {
    struct {
        const char* text;
        const char* scheme;
    } cases[] = {
        {"http://a/b", "http"}, {"HTTPS://a", "https"}, {"file:/a", "file"}, {"x-y.z+w:rest", "x-y.z+w"},
        {"/abs/path.wrl", ""},  {"rel/a.wrl", ""},      {"C:/worlds/a.wrl", ""}, {"a.wrl", ""},
        {":nothing", ""},       {"1abc:x", ""},         {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZuUrl::scheme(c.text), c.scheme) << c.text;
        std::u16string wide = ZcText::widen(c.text);
        // The entry point must agree with the parser: S_OK exactly for the rows with a scheme.
        EXPECT_EQ(IsValidURL(nullptr, wide.c_str(), 0), *c.scheme ? S_OK : S_FALSE) << c.text;
    }
    EXPECT_EQ(IsValidURL(nullptr, nullptr, 0), E_INVALIDARG);
}

TEST(ZuUrlTest, UnescapeAndFilePaths) {
    EXPECT_EQ(ZuUrl::unescape("a%20b%2fc"), "a b/c");
    EXPECT_EQ(ZuUrl::unescape("100%"), "100%");
    // A "%" without two hex digits after it stays as it is instead of failing the whole text.
    EXPECT_EQ(ZuUrl::unescape("%zz%4"), "%zz%4");
    struct {
        const char* url;
        bool local;
        const char* path;
    } cases[] = {
        {"file:/a/b.wrl", true, "/a/b.wrl"},
        {"file:///a/b.wrl", true, "/a/b.wrl"},
        {"file://localhost/a/b.wrl", true, "/a/b.wrl"},
        {"file:///a%20b/c.wrl#Entry", true, "/a b/c.wrl"},
        {"file:///50%.wrl", true, "/50%.wrl"},
        {"file://otherhost/a.wrl", false, ""},
        {"file:a.wrl", false, ""},
        {"http://a/b.wrl", false, ""},
    };
    for (const auto& c : cases) {
        std::string path;
        EXPECT_EQ(ZuUrl::filePath(c.url, path), c.local) << c.url;
        // For a refused URL only the return value is fixed, not what path holds.
        if (c.local) {
            EXPECT_EQ(path, c.path) << c.url;
        }
    }
}

// A query alone keeps the page and replaces the old query; a fragment alone keeps the query too.
// The base lies two folders deep, so the third ".." of "../../../a.wrl" has nothing left to remove
// and the result stays at the root.
TEST(ZuUrlTest, RelativeReferencesResolveAgainstTheBase) {
    const std::string base = "http://h:8/dir/sub/page.html?q=1#top";
    struct {
        const char* reference;
        const char* resolved;
    } cases[] = {
        {"a.wrl", "http://h:8/dir/sub/a.wrl"},
        {"../a.wrl", "http://h:8/dir/a.wrl"},
        {"./x/../a.wrl#v", "http://h:8/dir/sub/a.wrl#v"},
        {"/top.wrl", "http://h:8/top.wrl"},
        {"//other/a.wrl", "http://other/a.wrl"},
        {"?z=2", "http://h:8/dir/sub/page.html?z=2"},
        {"#frag", "http://h:8/dir/sub/page.html?q=1#frag"},
        {"https://x/y", "https://x/y"},
        {"../../../a.wrl", "http://h:8/a.wrl"},
    };
    for (const auto& c : cases) EXPECT_EQ(ZuUrl::resolve(base, c.reference), c.resolved) << c.reference;
    // A base without a path still needs a slash between the host and the name.
    EXPECT_EQ(ZuUrl::resolve("http://h", "a.wrl"), "http://h/a.wrl");
}

TEST(ZuUrlTest, MonikersResolveAgainstTheirLeftAndRefusePaths) {
    IMoniker* page = nullptr;
    ASSERT_EQ(CreateURLMoniker(nullptr, u"http://h/dir/page.html", &page), S_OK);
    IMoniker* world = nullptr;
    // The page moniker serves as left, so its last segment, "page.html", gives way to the relative
    // path.
    ASSERT_EQ(CreateURLMoniker(page, u"worlds/a.wrl", &world), S_OK);
    LPOLESTR name = nullptr;
    ASSERT_EQ(world->GetDisplayName(nullptr, nullptr, &name), S_OK);
    EXPECT_EQ(ZcText::narrow(name), "http://h/dir/worlds/a.wrl");
    CoTaskMemFree(name);
    world->Release();
    page->Release();
    IMoniker* none = nullptr;
    // With no left there is nothing to resolve against; the result is an error and a null moniker.
    EXPECT_EQ(CreateURLMoniker(nullptr, u"worlds/a.wrl", &none), INET_E_INVALID_URL);
    EXPECT_EQ(none, nullptr);
}

TEST(ZuUrlTest, ClipboardFormatNames) {
    UINT vrml = RegisterClipboardFormatA("model/vrml");
    // Registered formats take numbers from 0xC000 up, apart from the predefined ones.
    EXPECT_GE(vrml, 0xC000u);
    // Names are compared without regard to case, so both spellings share one number.
    EXPECT_EQ(RegisterClipboardFormatA("MODEL/VRML"), vrml);
    EXPECT_NE(RegisterClipboardFormatA("text/html"), vrml);
    EXPECT_EQ(RegisterClipboardFormatA(""), 0u);
    char name[8] = {};
    // The buffer holds 7 characters and the terminator, so the 10 characters of "model/vrml" are
    // cut to "model/v". The count returned leaves out the terminator.
    EXPECT_EQ(GetClipboardFormatNameA(vrml, name, sizeof name), 7);
    EXPECT_STREQ(name, "model/v");
    // Format 1 is predefined and has no registered name.
    EXPECT_EQ(GetClipboardFormatNameA(1, name, sizeof name), 0);
}

class ZuFileBindTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's final name over the X's, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/halvorn-urlmon-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // Transfers must be over before the folder they may be reading from is removed.
        EXPECT_TRUE(zuSettle());
        std::filesystem::remove_all(folder);
    }
    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = folder + "/" + name;
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before a binding opens it.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string folder;
};

TEST_F(ZuFileBindTest, FileUrlsStreamTheirBytes) {
    std::string body(600000, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = char(i % 253);
    std::string path = write("a b.wrl", body);
    for (std::string url : {"file://" + folder + "/a%20b.wrl", "file://localhost" + folder + "/a%20b.wrl#View",
                            "file:" + folder + "/a%20b.wrl"}) {
        ZsLogCapture log;
        ZuRecordingCallback callback;
        ZuBindRun run = zuBindAndRun(url, callback);
        ASSERT_EQ(run.started, MK_S_ASYNCHRONOUS) << url;
        ASSERT_TRUE(run.finished) << url;
        EXPECT_EQ(callback.result, S_OK) << url;
        EXPECT_EQ(callback.bytes, body) << url;
        EXPECT_EQ(callback.events.front(), "start");
        EXPECT_TRUE(log.lines().empty());
        EXPECT_EQ(callback.refs, 1u);
    }
}

TEST_F(ZuFileBindTest, MissingFilesAndOtherSchemesFail) {
    {
        ZsLogCapture log;
        ZuRecordingCallback callback;
        ZuBindRun run = zuBindAndRun("file://" + folder + "/none.wrl", callback);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(unsigned(callback.result), unsigned(INET_E_OBJECT_NOT_FOUND));
        // A missing file is found out only after the binding has started, so the failure comes as
        // a start and a stop with no data between them.
        EXPECT_EQ(callback.events, (std::vector<std::string>{"start", "stop 0x800c0006"}));
        EXPECT_TRUE(log.contains("none.wrl' cannot be read"));
    }
    {
        // A folder is no file.
        ZuRecordingCallback callback;
        ZuBindRun run = zuBindAndRun("file://" + folder, callback);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(unsigned(callback.result), unsigned(INET_E_OBJECT_NOT_FOUND));
    }
    for (const char* url : {"ftp://127.0.0.1/a.wrl", "mailto:a@b", "file://elsewhere/a.wrl"}) {
        // Refused at once: no notification, nothing to wait for.
        ZsLogCapture log;
        ZuRecordingCallback callback;
        ZuBindRun run = zuBindAndRun(url, callback);
        EXPECT_TRUE(run.started == INET_E_UNKNOWN_PROTOCOL || run.started == INET_E_INVALID_URL) << url;
        // zuBindAndRun does not wait after a refusal, so this gives a stray notification the
        // chance to arrive before the events are checked.
        ZsTestDriver::pumpUntilIdle();
        EXPECT_TRUE(callback.events.empty()) << url;
        EXPECT_TRUE(log.contains("refused")) << url;
        EXPECT_EQ(callback.refs, 1u);
    }
}

TEST_F(ZuFileBindTest, BindingWithoutACallbackIsRefused) {
    IMoniker* moniker = nullptr;
    // The file exists and its URL is valid, which leaves the callback missing from the context as
    // the only reason for the refusal.
    std::u16string url = ZcText::widen(("file://" + write("a.wrl", "x")).c_str());
    ASSERT_EQ(CreateURLMoniker(nullptr, url.c_str(), &moniker), S_OK);
    IBindCtx* context = nullptr;
    CreateBindCtx(0, &context);
    IStream* stream = nullptr;
    EXPECT_EQ(moniker->BindToStorage(context, nullptr, IID_IStream, reinterpret_cast<void**>(&stream)),
              E_INVALIDARG);
    context->Release();
    moniker->Release();
}

// Works on a ZuTransfer directly, without a worker, so the test alone decides when data is added
// and read. Four blocks of a quarter each fill it exactly to kMostUnread.
TEST(ZuTransferTest, ALaggingReaderPausesTheTransferUntilItReads) {
    auto transfer = std::make_shared<ZuTransfer>(ZuTransfer::Kind::File, "file:///x", "/x", GetCurrentThreadId());
    std::string block(ZuTransfer::kMostUnread / 4, 'b');
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(transfer->append(block.data(), block.size()));
    // A full megabyte unread: the next block is refused, not dropped.
    EXPECT_FALSE(transfer->append(block.data(), block.size()));
    // The refused block is not counted as received, so whoever offered it has to offer it again.
    EXPECT_EQ(transfer->snapshot().received, ZuTransfer::kMostUnread);
    std::string out(1000, '\0');
    bool resume = false;
    EXPECT_EQ(transfer->read(out.data(), out.size(), resume), out.size());
    // This read made room in a paused transfer, so the reader is told to set it going again.
    EXPECT_TRUE(resume);
    // Only 1000 bytes were freed, far less than the block, yet it is taken whole: what counts is
    // the amount unread before the block, not the sum.
    EXPECT_TRUE(transfer->append(block.data(), block.size()));
    // The accepted block ended the pause, so this read has nothing to resume although much is
    // still unread.
    EXPECT_EQ(transfer->read(out.data(), out.size(), resume), out.size());
    EXPECT_FALSE(resume) << "asked to go on while it was not paused";
    // The transfer was given this thread's id, so anything it posted is pumped away before another
    // test runs.
    transfer->abort();
    ZsTestDriver::pumpUntilIdle();
}

}  // namespace
