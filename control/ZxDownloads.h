#pragma once
// Every download a world asks of the control: from the page's fetch server, from a local
// file, or through a URL moniker; links the world follows are fetched the same way before
// the container is asked to show them (ZxLinks). The data reaches the scene through its
// four stream operations on the control window's thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ZcCom.h"
#include "ZpHostStreamRecord.h"

class VbString;
class ZpFetchRequest;
class ZxLinks;
class ZpStreamReceiver;
class ZxControlParts;
class ZxHeadContainer;

// What a download is for: the world of SRC (its failure is an error, and then no world is
// expected), a file the world asked for (its failure a warning), or a link the world follows
// (its failure is told once for the link's whole url list, by the world).
enum class ZxFetchKind { World, File, Link };

// One download in flight, as the control can stop it.
class ZxDownload {
public:
    virtual ~ZxDownload() = default;
    // The scene has gone: nothing more reaches it.
    virtual void abort() = 0;
};

class ZxDownloads {
public:
    static constexpr int32_t kLocalBlock = 256000;

    explicit ZxDownloads(ZxControlParts& parts);
    ~ZxDownloads();
    ZxDownloads(const ZxDownloads&) = delete;
    ZxDownloads& operator=(const ZxDownloads&) = delete;

    // Where fetch-server blocks are posted; set by the control with its container.
    void setContainer(ZxHeadContainer* container) { mContainer = container; }
    ZxHeadContainer* container() const { return mContainer; }
    ZxControlParts& parts() { return mParts; }
    ZxLinks& links() { return *mLinks; }

    // Window thread. Requests the world of SRC.
    void startLoading();
    // Window thread. 0x20000000 in every case.
    uint32_t fetchUrl(const VbString& url, const VbString* target, ZpFetchRequest* request);
    // Reads a local file into the scene in kLocalBlock blocks.
    void fetchLocalFile(const std::string& path, ZpHostStreamRecord& record, ZxFetchKind kind);
    // Starts the download of a URL that is not a local file (the fetch server's or a
    // moniker's); a download that cannot start ends failed at once.
    void download(const std::string& url, ZpHostStreamRecord& record, ZxFetchKind kind);
    // Ends a download that delivered nothing: opened, ended and closed with status 2 (the
    // engine then fails its request), and no world is expected when it was SRC's. why: the
    // reason, for a link's warning.
    void endFailed(ZpHostStreamRecord& record, ZxFetchKind kind, const std::string& why = {});
    // Opens the scene's stream for a download's first data, of the type the server gave.
    enum class Opened { Taken, Refused, Ended };
    // Ended: a link's download stops here, quietly: its request has been ended (a link to
    // something other than a world, which the container was asked to open, or one whose
    // request had already ended).
    Opened openStream(const std::string& mimeType, ZpHostStreamRecord& record, ZxFetchKind kind);
    // The end of a download once opened (or not, dataSeen false); why: the reason the
    // server or the reader gave for a failure.
    void stopBinding(HRESULT result, ZpHostStreamRecord& record, bool dataSeen, ZxFetchKind kind,
                     const std::string& why = {});
    // Passes bytes to the scene as blocks of its chunk size from offset; false when the
    // scene refused one. The scene is told the offset's low 32 bits, as its protocol has it.
    bool writeBlocks(ZpHostStreamRecord& record, uint64_t offset, const char* bytes, size_t length,
                     ZxFetchKind kind = ZxFetchKind::File);

    // A download the world can do without (an Inline, a texture) that fails is a warning;
    // only the world's own is an error. code is the error's; the warning has its number.
    static void reportFailure(bool world, uint32_t code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Asks the container to show url in target: a world (it replaces this control's) or a
    // page (for the user's web browser); false when no container offers navigation.
    bool navigate(const std::string& url, const std::string& target, bool world);
    // Refuses (logged, or for a link given as why) a local read while the world came from
    // the network.
    bool mayReadLocally(const std::string& url, ZxFetchKind kind, std::string* why = nullptr);

    // The control's scene came or went. Going aborts every download in flight.
    void sceneArrived();
    void sceneGone();
    bool hasScene() const { return mScene.load(); }

    void add(ZxDownload* download);
    void remove(ZxDownload* download);
    size_t activeCount() const { return mActive.size(); }

    // A file: URL or a path as the local file it names (an absolute path); false for a URL
    // that names none (another scheme, another machine, a relative path that is no file).
    static bool localPath(const std::string& url, std::string& path, std::string* why = nullptr);

private:
    ZxControlParts& mParts;
    ZxHeadContainer* mContainer = nullptr;
    std::atomic<bool> mScene{false};
    // Window thread only.
    std::vector<ZxDownload*> mActive;
    std::unique_ptr<ZxLinks> mLinks;
};
