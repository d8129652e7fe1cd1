#pragma once
// Every download a world asks of the control: from the page's fetch server, from a local
// file, or through a URL moniker; links with a target go to the container for navigation.
// The data reaches the scene through its four stream operations on the control window's
// thread.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "ZcCom.h"
#include "ZpHostStreamRecord.h"

class VbString;
class ZpFetchRequest;
class ZpStreamReceiver;
class ZxControlParts;
class ZxHeadContainer;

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

    // Window thread. Requests the world of SRC.
    void startLoading();
    // Window thread. 0x20000000 in every case.
    uint32_t fetchUrl(const VbString& url, const VbString* target, ZpFetchRequest* request);
    // Reads a local file into the scene in kLocalBlock blocks; world: the SRC download.
    void fetchLocalFile(const std::string& path, ZpHostStreamRecord& record, bool world);
    // Ends a download that delivered nothing: opened, ended and closed with status 2 (the
    // engine then fails its request), and no world is expected when it was SRC's.
    void endFailed(ZpHostStreamRecord& record, bool world);
    // The end of a moniker or fetch-server download.
    void stopBinding(HRESULT result, ZpHostStreamRecord& record, bool dataSeen, bool world);
    // Passes bytes to the scene as blocks of its chunk size from offset; false when the
    // scene refused one. The scene is told the offset's low 32 bits, as its protocol has it.
    bool writeBlocks(ZpHostStreamRecord& record, uint64_t offset, const char* bytes, size_t length);

    // A download the world can do without (an Inline, a texture) that fails is a warning;
    // only the world's own is an error. code is the error's; the warning has its number.
    static void reportFailure(bool world, uint32_t code, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // The control's scene came or went. Going aborts every download in flight.
    void sceneArrived();
    void sceneGone();
    bool hasScene() const { return mScene.load(); }

    void add(ZxDownload* download);
    void remove(ZxDownload* download);
    size_t activeCount() const { return mActive.size(); }

private:
    void navigate(const std::string& url, const std::string& target);
    // Refuses (logged) a local read while the world came from the network.
    bool mayReadLocally(const std::string& url);
    void download(const std::string& url, ZpHostStreamRecord& record, bool world, bool relative);

    ZxControlParts& mParts;
    ZxHeadContainer* mContainer = nullptr;
    std::atomic<bool> mScene{false};
    // Window thread only.
    std::vector<ZxDownload*> mActive;
};
