#pragma once
// The links a world follows (an Anchor, Browser.loadURL, the authoring browser's loadURL),
// checked before the container is asked to show them. A link to a world is fetched first:
// only a world that arrived whole and reads as VRML is handed on (and its bytes, when they
// came over the network, are kept for the control's next SRC), so a link that fails leaves
// the world that asked running; its request fails with the reason, and the world's url list
// goes on with its next URL. A link to anything else (a name that is not a world's, or over
// http and https an answer whose type is not VRML's) is for the user's web browser. Every
// link's request ends here, whatever becomes of it, so nothing waits on it. Window thread.
#include <cstddef>
#include <map>
#include <string>

#include "ZcCom.h"
#include "ZxDownloads.h"

class ZpFetchRequest;
struct ZpHostStreamRecord;

class ZxLinks {
public:
    explicit ZxLinks(ZxDownloads& downloads);
    // The copies still kept are deleted.
    ~ZxLinks();
    ZxLinks(const ZxLinks&) = delete;
    ZxLinks& operator=(const ZxLinks&) = delete;

    // url as the world expanded it; target the frame it names; request the world's, which
    // ends here.
    void follow(const std::string& url, const std::string& target, ZpFetchRequest* request);

    // The link download's first data, of the type the server gave: a link whose name does
    // not say it is a world is one only when the type is VRML's.
    ZxDownloads::Opened open(const std::string& mimeType, ZpHostStreamRecord& record);
    // Each block of the world as it arrives.
    void keep(const ZpHostStreamRecord& record, const char* bytes, size_t length);
    // The end of the link's download (dataSeen: its stream was opened); why: the reason
    // given for a failure.
    void stop(HRESULT result, ZpHostStreamRecord& record, bool dataSeen, const std::string& why);

    // The scene has gone: the links on their way are dropped with it (the world a link
    // brought, about to be read, stays).
    void sceneGone();

    // Whether url (a new SRC) is the world a link brought from the network, whose copy is
    // kept; takeArrived hands that copy's path over once (the caller deletes the file).
    bool hasArrived(const std::string& url) const;
    bool takeArrived(const std::string& url, std::string& path);

    // Whether a URL's name says it is a world: it ends in .wrl, .wrz or .gz before any
    // query or fragment (in any case).
    static bool namesWorld(const std::string& url);
    // Whether a server's type is a world's.
    static bool isWorldType(const std::string& mimeType);

private:
    struct Link {
        std::string url;
        std::string target;
        // Its name says it is a world.
        bool named = false;
        // The copy of what arrived (network links), -1 for none.
        int copy = -1;
        std::string copyPath;
    };

    // Ends a link that was not fetched as a world: followed (the container opens it) or
    // failed (why).
    void endAtOnce(ZpHostStreamRecord& record, const Link& link, const std::string& why);
    void dropCopy(Link& link);
    void forgetArrived();

    ZxDownloads& mDownloads;
    std::map<ZpFetchRequest*, Link> mLinks;
    // The world the last link that was shown brought from the network: its URL as SRC
    // will name it (no fragment), and its copy.
    std::string mArrivedUrl;
    std::string mArrivedPath;
};
