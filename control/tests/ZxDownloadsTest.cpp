// The control's downloads without a network: local files in every form, the local-read
// rule, the page's fetch server, and links.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "VbString.h"
#include "ZpFetchRequest.h"
#include "ZcText.h"
#include "ZpLog.h"
#include "AXHVPLib.h"
#include "ZxAxUzpModule.h"
#include "ZxLogLines.h"
#include "ZxTestControl.h"

namespace {

using LogLines = ZxLogLines;

std::string closeText(int status, ZpFetchRequest* request) {
    char text[64];
    std::snprintf(text, sizeof text, "close %d %p", status, static_cast<void*>(request));
    return text;
}

class ZxDownloadsTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/halvorn-control-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        body.resize(600000);
        for (size_t i = 0; i < body.size(); ++i) body[i] = char(i % 251);
        write("a b.wrl", body);
        write("50%.wrl", "#VRML V2.0 utf8\n");
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        request->unref();
    }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
    }
    std::string folder;
    std::string body;
    // A real one: the downloads ask it whose download it is.
    ZpFetchRequest* const request = [] {
        auto* made = new ZpFetchRequest(VbString("test"), VbString(""), nullptr);
        made->ref();
        return made;
    }();
};

TEST_F(ZxDownloadsTest, LocalPathFormsStreamInSceneSizedBlocks) {
    const std::string path = folder + "/a b.wrl";
    for (std::string url : {path, "file:" + folder + "/a%20b.wrl", "file://" + folder + "/a%20b.wrl#Entry",
                            "file://localhost" + folder + "/a%20b.wrl", folder + "/a%20b.wrl"}) {
        SCOPED_TRACE(url);
        ZxTestControl control;
        control.downloads.fetchUrl(VbString(url.c_str()), nullptr, request);
        // A local file is opened in the same call, then read a block a turn of the window's
        // loop, in blocks of the scene's chunk size: the window paints between them.
        if (url.find('%') != std::string::npos && url.compare(0, 5, "file:") != 0) continue;
        EXPECT_EQ(control.streams.calls, std::vector<std::string>{"open  " + url});
        EXPECT_EQ(control.downloads.activeCount(), 1u) << "the read is a download in flight";
        ZxTestControl::pump();
        std::vector<std::string> expected{"open  " + url, "write 0 256000", "write 256000 256000",
                                          "write 512000 88000", "end 0", closeText(0, request)};
        EXPECT_EQ(control.streams.calls, expected);
        EXPECT_EQ(control.downloads.activeCount(), 0u);
        EXPECT_EQ(control.streams.bytes[url], body);
    }
}

TEST_F(ZxDownloadsTest, PathsWithoutASchemeAreLookedUpAndRecordedInFull) {
    ZxTestControl control;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    control.downloads.fetchUrl(VbString("50%.wrl"), nullptr, request);
    // An escaped path without a scheme is unescaped to look it up.
    control.downloads.fetchUrl(VbString("a%20b.wrl"), nullptr, request);
    ASSERT_EQ(chdir(old), 0);
    ZxTestControl::pump();
    auto opens = control.streams.only("open");
    ASSERT_EQ(opens.size(), 2u);
    // The stray "%" is kept; the record names the full path.
    EXPECT_EQ(opens[0], "open  " + folder + "/50%.wrl");
    EXPECT_EQ(opens[1], "open  " + folder + "/a b.wrl");
    EXPECT_EQ(control.streams.bytes[folder + "/a b.wrl"], body);
}

TEST_F(ZxDownloadsTest, MissingFilesEndFailedAndOnlyTheWorldIsNoLongerExpected) {
    LogLines log;
    ZxTestControl control;
    std::string missing = "file://" + folder + "/none.wrl";
    control.downloads.fetchUrl(VbString(missing.c_str()), nullptr, request);
    EXPECT_EQ(control.streams.calls,
              (std::vector<std::string>{"open  " + missing, "end 2", closeText(2, request)}));
    EXPECT_TRUE(log.contains("cannot open '" + folder + "/none.wrl': no such file"));
    EXPECT_EQ(control.noWorldCalls, 0);
    control.downloads.fetchUrl(VbString(missing.c_str()), nullptr, nullptr);
    EXPECT_EQ(control.noWorldCalls, 1);
    // Another machine's file is never read.
    control.streams.calls.clear();
    control.downloads.fetchUrl(VbString("file://otherhost/a.wrl"), nullptr, request);
    EXPECT_EQ(control.streams.only("end"), (std::vector<std::string>{"end 2"}));
    EXPECT_TRUE(control.streams.only("write").empty());
}

TEST_F(ZxDownloadsTest, ARefusedWriteEndsTheLocalReadFailed) {
    ZxTestControl control;
    control.streams.refuseWriteAt = 2;
    std::string url = folder + "/a b.wrl";
    control.downloads.fetchUrl(VbString(url.c_str()), nullptr, nullptr);
    ZxTestControl::pump();
    EXPECT_EQ(control.noWorldCalls, 1);
    EXPECT_EQ(control.streams.calls, (std::vector<std::string>{"open  " + url, "write 0 256000",
                                                               "write 256000 256000", "end 2", closeText(2, nullptr)}));
}

// A read between its blocks when its window or its scene goes: the window's end fails it, the
// scene's leaves the scene alone.
TEST_F(ZxDownloadsTest, ALocalReadCutOffEndsWithItsWindowOrItsScene) {
    std::string url = folder + "/a b.wrl";
    {
        ZxTestControl control;
        control.downloads.fetchUrl(VbString(url.c_str()), nullptr, nullptr);
        control.destroyWindow();
        EXPECT_EQ(control.streams.calls, (std::vector<std::string>{"open  " + url, "end 2", closeText(2, nullptr)}));
        EXPECT_EQ(control.noWorldCalls, 1);
        EXPECT_EQ(control.downloads.activeCount(), 0u);
    }
    {
        ZxTestControl control;
        control.downloads.fetchUrl(VbString(url.c_str()), nullptr, request);
        control.downloads.sceneGone();
        ZxTestControl::pump();
        EXPECT_EQ(control.streams.calls, std::vector<std::string>{"open  " + url});
        EXPECT_EQ(control.noWorldCalls, 0);
        EXPECT_EQ(control.downloads.activeCount(), 0u);
    }
}

TEST_F(ZxDownloadsTest, LocalReadsAreRefusedWhileTheWorldCameFromTheNetwork) {
    std::string url = "file://" + folder + "/a%20b.wrl";
    for (const char* src : {"http://h/world.wrl", "HTTPS://h/world.wrl"}) {
        LogLines log;
        ZxTestControl control;
        control.src = src;
        control.downloads.fetchUrl(VbString(url.c_str()), nullptr, request);
        EXPECT_TRUE(control.streams.only("write").empty()) << src;
        EXPECT_EQ(control.streams.only("end"), (std::vector<std::string>{"end 2"})) << src;
        EXPECT_TRUE(log.contains("'" + url + "' is not read: the world '" + src + "' came from the network")) << src;
        // A plain path is refused as well.
        control.streams.calls.clear();
        control.downloads.fetchUrl(VbString((folder + "/a b.wrl").c_str()), nullptr, request);
        EXPECT_TRUE(control.streams.only("write").empty()) << src;
    }
    ZxTestControl local;
    local.src = folder + "/a b.wrl";
    local.downloads.fetchUrl(VbString(url.c_str()), nullptr, request);
    ZxTestControl::pump();
    EXPECT_EQ(local.streams.bytes[url], body);
}

TEST_F(ZxDownloadsTest, EmptySrcRequestsNothingAndExpectsNoWorld) {
    ZxTestControl control;
    control.downloads.startLoading();
    EXPECT_TRUE(control.streams.calls.empty());
    EXPECT_EQ(control.noWorldCalls, 1);
    // A local SRC is read later, from the window's loop.
    control.src = "file://" + folder + "/a%20b.wrl";
    control.downloads.startLoading();
    EXPECT_TRUE(control.streams.calls.empty());
    ZxTestControl::pump();
    EXPECT_EQ(control.streams.bytes[control.src], body);
}

// A page's fetch server that keeps the clients it is given.
class TestServer final : public IUZPFetchServer {
public:
    HRESULT QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT Download(IUZPFetchClient* client, BSTR url, IUnknown*, short relative) override {
        client->AddRef();
        clients.push_back(client);
        urls.push_back(ZcText::narrowBstr(url));
        relatives.push_back(relative);
        return refuse ? E_FAIL : S_OK;
    }
    ~TestServer() {
        for (IUZPFetchClient* client : clients) client->Release();
    }
    std::vector<IUZPFetchClient*> clients;
    std::vector<std::string> urls;
    std::vector<short> relatives;
    bool refuse = false;
};

HRESULT sendBlock(IUZPFetchClient* client, ULONG offset, const std::string& bytes, const char* mime = "model/vrml") {
    BSTR type = ZcText::allocate(mime);
    HRESULT hr = client->OnDataAvailable(ULONG(bytes.size()), offset,
                                         type, reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())),
                                         nullptr);
    SysFreeString(type);
    return hr;
}

TEST_F(ZxDownloadsTest, FetchServerBlocksFromAnotherThreadReachTheSceneInOrder) {
    TestServer server;
    ZxTestControl control;
    control.server = &server;
    control.downloads.fetchUrl(VbString("textures/wood.png"), nullptr, request);
    control.downloads.fetchUrl(VbString("http://h/world.wrl"), nullptr, nullptr);
    ASSERT_EQ(server.clients.size(), 2u);
    EXPECT_EQ(server.urls, (std::vector<std::string>{"textures/wood.png", "http://h/world.wrl"}));
    EXPECT_EQ(server.relatives, (std::vector<short>{1, 0}));
    IUZPFetchClient* client = server.clients[0];
    std::thread([&] {
        EXPECT_EQ(client->OnStartBinding(S_OK), S_OK);
        EXPECT_EQ(sendBlock(client, 0, "abc", "image/png"), S_OK);
        EXPECT_EQ(sendBlock(client, 3, "defg", "image/png"), S_OK);
        EXPECT_EQ(client->OnStopBinding(S_OK), S_OK);
    }).join();
    EXPECT_TRUE(control.streams.calls.empty()) << "the scene was called off the window thread";
    ZxTestControl::pump();
    EXPECT_EQ(control.streams.calls,
              (std::vector<std::string>{"open image/png textures/wood.png", "write 0 3", "write 3 4", "end 0",
                                        closeText(0, request)}));
    EXPECT_EQ(control.streams.bytes["textures/wood.png"], "abcdefg");
}

TEST_F(ZxDownloadsTest, FetchServerGapFailsTheDownload) {
    LogLines log;
    TestServer server;
    ZxTestControl control;
    control.server = &server;
    control.downloads.fetchUrl(VbString("http://h/a.wrl"), nullptr, request);
    IUZPFetchClient* client = server.clients.at(0);
    EXPECT_EQ(sendBlock(client, 0, "abc"), S_OK);
    EXPECT_EQ(sendBlock(client, 10, "xyz"), S_OK);
    EXPECT_EQ(sendBlock(client, 3, "def"), S_OK);
    client->OnStopBinding(S_OK);
    ZxTestControl::pump();
    EXPECT_EQ(control.streams.calls, (std::vector<std::string>{"open model/vrml http://h/a.wrl", "write 0 3", "end 2",
                                                               closeText(2, request)}));
    EXPECT_TRUE(log.contains("sent bytes from 10 of 'http://h/a.wrl' after 3 bytes"));
    EXPECT_EQ(control.downloads.activeCount(), 0u);
}

TEST_F(ZxDownloadsTest, FetchServerWithoutASceneIsAborted) {
    TestServer server;
    ZxTestControl control;
    control.server = &server;
    control.downloads.fetchUrl(VbString("http://h/a.wrl"), nullptr, request);
    IUZPFetchClient* client = server.clients.at(0);
    EXPECT_EQ(sendBlock(client, 0, "abc"), S_OK);
    // The scene goes before the loop runs: the posted block never reaches it.
    control.downloads.sceneGone();
    control.hasScene = false;
    EXPECT_EQ(sendBlock(client, 3, "def"), E_ABORT);
    client->OnStopBinding(S_OK);
    ZxTestControl::pump();
    EXPECT_TRUE(control.streams.calls.empty());
    EXPECT_EQ(control.downloads.activeCount(), 0u);
}

// The page's server may keep a download's client and call it after the control that made
// it is gone. Such late calls are turned away and reach nothing, not even a control made in
// the old one's place (its very memory here); once the server lets go, the client is freed
// and the library's lock count is back where it was.
TEST_F(ZxDownloadsTest, AFetchClientCalledAfterItsControlWentReachesNothingAndIsFreed) {
    const long locks = zxControlModule().lockCount();
    TestServer server;
    std::optional<ZxTestControl> control(std::in_place);
    control->server = &server;
    control->downloads.fetchUrl(VbString("http://h/a.wrl"), nullptr, request);
    IUZPFetchClient* client = server.clients.at(0);
    EXPECT_EQ(sendBlock(client, 0, "abc"), S_OK);
    ZxTestControl::pump();
    EXPECT_EQ(control->streams.only("write").size(), 1u);
    control.reset();
    control.emplace();
    control->server = &server;
    EXPECT_EQ(sendBlock(client, 3, "def"), E_ABORT);
    EXPECT_EQ(client->OnStopBinding(S_OK), S_OK);
    ZxTestControl::pump();
    EXPECT_TRUE(control->streams.calls.empty()) << control->streams.calls.front();
    control.reset();
    for (IUZPFetchClient* held : server.clients) held->Release();
    server.clients.clear();
    EXPECT_EQ(zxControlModule().lockCount(), locks) << "a client outlived the server's last reference";
}

TEST_F(ZxDownloadsTest, AServerThatRefusesEndsTheRequestAtOnce) {
    TestServer server;
    server.refuse = true;
    ZxTestControl control;
    control.server = &server;
    control.downloads.fetchUrl(VbString("http://h/a.wrl"), nullptr, request);
    EXPECT_EQ(control.streams.only("close"), (std::vector<std::string>{closeText(2, request)}));
}

TEST_F(ZxDownloadsTest, LinksGoToTheContainersNavigation) {
    ZxTestControl control;
    VbString newWindow("newwindow"), other("_top"), prefixed("target=newwindow");
    control.downloads.fetchUrl(VbString("http://h/help.html?topic=a%20b"), &newWindow, nullptr);
    control.downloads.fetchUrl(VbString("http://h/help.html?q=1"), &prefixed, nullptr);
    // A world's link to something that is no world: first the control itself is asked (it
    // offers no navigation), then the site, for a new window.
    const std::string page = "file://" + folder + "/page.html?q=1";
    control.downloads.fetchUrl(VbString(page.c_str()), &other, request);
    ASSERT_EQ(control.site.links.size(), 3u);
    // The player's own pages keep their query and escapes: a feedback request is all in them.
    EXPECT_EQ(control.site.links[0].url, "http://h/help.html?topic=a%20b");
    EXPECT_EQ(control.site.links[0].frame, "newwindow");
    EXPECT_EQ(control.site.links[0].flags, HLNF_OPENINNEWWINDOW);
    EXPECT_EQ(control.site.links[1].url, "http://h/help.html?q=1");
    EXPECT_EQ(control.site.links[2].url, page);
    EXPECT_EQ(control.site.links[2].frame, "_top");
    EXPECT_EQ(control.site.links[2].flags, HLNF_OPENINNEWWINDOW);
    // No data streams back for a link, but the world's request ends: nothing waits on it.
    EXPECT_EQ(control.streams.calls, (std::vector<std::string>{closeText(0, request)}));
}

// A link to a world is read first; only one that arrived whole is handed to the container,
// as a world. One that fails ends its request failed with the reason, and logs nothing: the
// world's url list says it once.
TEST_F(ZxDownloadsTest, LinksToWorldsAreReadBeforeTheContainerShowsThem) {
    write("b.wrl", "#VRML V2.0 utf8\n");
    std::filesystem::create_directory(folder + "/folder.wrl");
    const std::string world = "file://" + folder + "/b.wrl";
    const std::string missing = "file://" + folder + "/none.wrl";
    struct Case {
        std::string url;
        std::string src;
        int refuseWriteAt;
        std::vector<std::string> calls;
        std::string reason;
    } const cases[] = {
        {world, "", 0, {"open model/vrml " + world, "write 0 16", "end 0", closeText(0, request)}, ""},
        {missing, "", 0, {"end 2", closeText(2, request)}, "no such file"},
        {"file://" + folder + "/folder.wrl", "", 0, {"end 2", closeText(2, request)}, "it is a folder"},
        // The engine refused its bytes (no VRML): it said why.
        {world, "", 1, {"open model/vrml " + world, "write 0 16", "end 2", closeText(2, request)}, "its download failed"},
        {"ftp://h/a.wrl", "", 0, {closeText(2, request)}, "only http, https and file worlds are loaded"},
        {"file://otherhost/a.wrl", "", 0, {"end 2", closeText(2, request)}, "it names another machine's file"},
        {world, "http://h/start.wrl", 0, {"end 2", closeText(2, request)},
         "the world 'http://h/start.wrl' came from the network, and reads no local file"},
    };
    VbString const frame("_self");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " " + c.src + " " + std::to_string(c.refuseWriteAt));
        LogLines log;
        ZxTestControl control;
        control.src = c.src;
        control.streams.refuseWriteAt = c.refuseWriteAt;
        control.downloads.fetchUrl(VbString(c.url.c_str()), &frame, request);
        // A local file is read a block a turn of the window's loop.
        ZxTestControl::pump();
        EXPECT_EQ(control.streams.calls, c.calls);
        if (c.reason.empty()) {
            EXPECT_TRUE(control.streams.reasons.empty());
            ASSERT_EQ(control.site.links.size(), 1u);
            EXPECT_EQ(control.site.links[0].url, c.url);
            EXPECT_EQ(control.site.links[0].frame, "_self");
            EXPECT_EQ(control.site.links[0].flags, HLNF_INTERNALJUMP);
        } else {
            EXPECT_EQ(control.streams.reasons, (std::vector<std::string>{c.reason}));
            EXPECT_TRUE(control.site.links.empty());
        }
        // Nothing of it is logged here.
        if (!c.reason.empty()) {
            EXPECT_FALSE(log.contains(c.reason));
        }
        EXPECT_FALSE(log.contains("cannot open"));
        EXPECT_EQ(control.noWorldCalls, 0);
    }
}

TEST_F(ZxDownloadsTest, ARelativeUrlWithoutABindHostEndsAtOnce) {
    LogLines log;
    ZxTestControl control;
    control.downloads.fetchUrl(VbString("textures/none.png"), nullptr, request);
    EXPECT_EQ(control.streams.only("close"), (std::vector<std::string>{closeText(2, request)}));
    EXPECT_TRUE(log.contains("the download of 'textures/none.png' could not start (0x80004002)"));
    EXPECT_EQ(control.downloads.activeCount(), 0u);
}

}  // namespace
