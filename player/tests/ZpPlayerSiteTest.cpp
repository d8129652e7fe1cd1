// The player's site: world links become SRC on the next loop turn, other links are warned
// about in runs without a window, relative URLs resolve against the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZcText.h"
#include "ZpHostLoop.h"
#include "ZpLog.h"
#include "ZpPlayerSite.h"

namespace {

// Collects log text for as long as it lives. The log holds its address as the receiver's argument,
// so it has to stay in place until the destructor ends the log.
struct LogLines {
    LogLines() { ZpLog::create("site-test", &LogLines::receive, this); }
    ~LogLines() { ZpLog::destroy(); }
    // Static, because the log calls a plain function; self brings the object back. The level is
    // ignored, so lines of any level are kept.
    static void receive(void* self, ZpLevel, const char* text) {
        static_cast<LogLines*>(self)->lines.emplace_back(text);
    }
    bool contains(const std::string& text) const {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

// flags as the control gives them: HLNF_INTERNALJUMP for a link it found to be a world.
HRESULT follow(ZpPlayerSite& site, const std::string& url, const char16_t* frame = u"_top",
               DWORD flags = HLNF_OPENINNEWWINDOW) {
    // A named local keeps the UTF-16 text alive through the call that gets a pointer to it.
    std::u16string wide = ZcText::widen(url.c_str());
    return HlinkSimpleNavigateToString(wide.c_str(), nullptr, frame, static_cast<IOleClientSite*>(&site), nullptr,
                                       nullptr, flags, 0);
}

TEST(ZpPlayerSiteTest, WorldLinksBecomeSrcOnTheNextLoopTurn) {
    ZpHostLoop loop;
    // SRC written down; the control taking it is the player control test's.
    std::vector<std::string> sources;
    ZpPlayerSite site(loop, [&](const std::string& url) { sources.push_back(url); });
    site.setPage("http://h/worlds/start.wrl");
    // The path's ending decides, in either case and without query or fragment: "b.WRZ?x=1" is a
    // world, "a.wrl.txt" is not. The scheme counts too, so the ftp link fails despite its .wrl.
    // The cgi address has no such ending and passes only through its flag.
    struct {
        std::string url;
        DWORD flags;
        bool world;
    } cases[] = {
        {"http://h/a.wrl", HLNF_OPENINNEWWINDOW, true},      {"https://h/b.WRZ?x=1", HLNF_OPENINNEWWINDOW, true},
        {"http://h/c.wrl.gz#View", HLNF_OPENINNEWWINDOW, true}, {"other.wrl", HLNF_OPENINNEWWINDOW, true},
        {"http://h/page.html", HLNF_OPENINNEWWINDOW, false},  {"ftp://h/a.wrl", HLNF_OPENINNEWWINDOW, false},
        {"mailto:a@h", HLNF_OPENINNEWWINDOW, false},          {"javascript:go()", HLNF_OPENINNEWWINDOW, false},
        {"http://h/a.wrl.txt", HLNF_OPENINNEWWINDOW, false},
        // The control found it to be a world by the type its server gave.
        {"http://h/cgi/world?id=3", HLNF_INTERNALJUMP, true},
    };
    LogLines log;
    for (const auto& c : cases) {
        // S_OK means the link was taken, S_FALSE that it was refused with a log line.
        EXPECT_EQ(follow(site, c.url, u"_top", c.flags), c.world ? S_OK : S_FALSE) << c.url;
        if (!c.world) {
            EXPECT_TRUE(log.contains("Link to '" + c.url + "' not opened")) << c.url;
        }
    }
    EXPECT_TRUE(sources.empty()) << "SRC changed inside the link's own call";
    loop.runUntilIdle();
    // The five accepted links arrive in the order followed. "other.wrl" resolves against
    // start.wrl, the page when it was followed, not against the links queued ahead of it.
    EXPECT_EQ(sources, (std::vector<std::string>{"http://h/a.wrl", "https://h/b.WRZ?x=1", "http://h/c.wrl.gz#View",
                                                 "http://h/worlds/other.wrl", "http://h/cgi/world?id=3"}));
    EXPECT_TRUE(log.contains(
        "Link to 'http://h/page.html' not opened: it is not a world, and a run without a window opens no web pages"));
}

TEST(ZpPlayerSiteTest, ARemoteWorldsLinkToALocalFileIsRefused) {
    ZpHostLoop loop;
    std::vector<std::string> sources;
    ZpPlayerSite site(loop, [&](const std::string& url) { sources.push_back(url); });
    LogLines log;
    site.setPage("http://h/a.wrl");
    EXPECT_EQ(follow(site, "file:///tmp/b.wrl"), S_FALSE);
    EXPECT_TRUE(log.contains("'file:///tmp/b.wrl' is not read: the world 'http://h/a.wrl' came from the network"));
    // Only the page changes: the same link is accepted once the world holding it is itself a local
    // file.
    site.setPage("file:///worlds/a.wrl");
    EXPECT_EQ(follow(site, "file:///tmp/b.wrl"), S_OK);
    loop.runUntilIdle();
    // A single entry shows that the refused attempt queued nothing.
    EXPECT_EQ(sources, (std::vector<std::string>{"file:///tmp/b.wrl"}));
    // The page moves along with the world, so later relative links resolve against the new one.
    EXPECT_EQ(site.page(), "file:///tmp/b.wrl");
}

TEST(ZpPlayerSiteTest, BindHostResolvesAgainstThePage) {
    ZpHostLoop loop;
    // No link is followed here, so the callback for a new SRC can be null.
    ZpPlayerSite site(loop, nullptr);
    site.setPage("http://h/worlds/a.wrl");
    IServiceProvider* services = nullptr;
    // The way a control reaches its host: the site gives a service provider, that gives the bind
    // host, and that makes monikers. Each step is an ASSERT because the next one uses the pointer
    // it returned.
    ASSERT_EQ(site.QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services)), S_OK);
    IBindHost* host = nullptr;
    ASSERT_EQ(services->QueryService(SID_IBindHost, IID_IBindHost, reinterpret_cast<void**>(&host)), S_OK);
    IMoniker* moniker = nullptr;
    ASSERT_EQ(host->CreateMoniker(const_cast<LPOLESTR>(u"../textures/wood.png"), nullptr, &moniker, 0), S_OK);
    LPOLESTR name = nullptr;
    ASSERT_EQ(moniker->GetDisplayName(nullptr, nullptr, &name), S_OK);
    // ".." drops the page's own folder: from /worlds/a.wrl, ../textures/wood.png becomes
    // /textures/wood.png on the same host.
    EXPECT_EQ(ZcText::narrow(name), "http://h/textures/wood.png");
    // The display name comes from the COM task allocator and is the caller's to free.
    CoTaskMemFree(name);
    moniker->Release();
}

}  // namespace
