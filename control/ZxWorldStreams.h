#pragma once
// The scene's stream operations as the control's downloads reach them: everything goes to
// the scene, and the fate of the scene's first stream, its world, is noted for the host.
#include <atomic>
#include <cstdint>

#include "AXHVPLib.h"
#include "ZpStreamReceiver.h"

class ZpScene;

class ZxWorldStreams : public ZpStreamReceiver {
public:
    using WorldState = IZxPlayerHost::WorldState;

    // A new scene (or none) starts a new world.
    void setScene(ZpScene* scene);
    ZpScene* scene() const { return mScene; }

    uint32_t openStream(VbString const& mimeType, ZpHostStreamRecord* record, uintptr_t unused,
                        int32_t* mode) override;
    int32_t getChunkSize(ZpHostStreamRecord* record = nullptr) override;
    int32_t writeStream(ZpHostStreamRecord* record, int32_t offset, int32_t length, void const* bytes) override;
    uint32_t endStream(ZpHostStreamRecord* record, int32_t status) override;
    uint32_t streamStatus(uintptr_t unused1, uintptr_t unused2) override;
    // The world's record is closed with the request its download was given, or with none
    // (SRC's own download); its outcome is read before the request is let go.
    uint32_t closeStream(ZpHostStreamRecord* record, int32_t status, ZpFetchRequest* request) override;

    WorldState worldState() const { return mWorldState.load(); }
    // What a user is told while the world loads: its bytes so far, and the other files
    // that arrived whole.
    uint64_t worldBytes() const { return mWorldBytes.load(); }
    uint32_t filesReceived() const { return mFilesReceived.load(); }

private:
    ZpScene* mScene = nullptr;
    ZpHostStreamRecord* mWorldRecord = nullptr;
    std::atomic<WorldState> mWorldState{IZxPlayerHost::kNotOpened};
    std::atomic<uint64_t> mWorldBytes{0};
    std::atomic<uint32_t> mFilesReceived{0};
};
