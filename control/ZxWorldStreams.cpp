#include "ZxWorldStreams.h"

#include "ZpFetchRequest.h"
#include "ZpHostStreamRecord.h"
#include "ZpScene.h"
#include "ZpStatus.h"

void ZxWorldStreams::setScene(ZpScene* scene) {
    mScene = scene;
    mWorldRecord = nullptr;
    mWorldState.store(IZxPlayerHost::kNotOpened);
    mWorldBytes.store(0);
    mFilesReceived.store(0);
}

uint32_t ZxWorldStreams::openStream(VbString const& mimeType, ZpHostStreamRecord* record, uintptr_t unused,
                                    int32_t* mode) {
    if (!mScene) return 0xe0000000u;
    bool first = mWorldState.load() == IZxPlayerHost::kNotOpened;
    uint32_t result = mScene->openStream(mimeType, record, unused, mode);
    if (first) {
        mWorldRecord = record;
        mWorldState.store(zpFailed(result) ? IZxPlayerHost::kFailed : IZxPlayerHost::kReceiving);
    }
    return result;
}

int32_t ZxWorldStreams::getChunkSize(ZpHostStreamRecord* record) {
    return mScene ? mScene->getChunkSize(record) : 0;
}

int32_t ZxWorldStreams::writeStream(ZpHostStreamRecord* record, int32_t offset, int32_t length, void const* bytes) {
    if (!mScene) return -1;
    int32_t const taken = mScene->writeStream(record, offset, length, bytes);
    if (record != nullptr && record == mWorldRecord && taken >= 0 && length > 0)
        mWorldBytes.fetch_add(uint64_t(length));
    return taken;
}

uint32_t ZxWorldStreams::endStream(ZpHostStreamRecord* record, int32_t status) {
    return mScene ? mScene->endStream(record, status) : 0xe0000000u;
}

uint32_t ZxWorldStreams::streamStatus(uintptr_t unused1, uintptr_t unused2) {
    return mScene ? mScene->streamStatus(unused1, unused2) : 0xe0000000u;
}

uint32_t ZxWorldStreams::closeStream(ZpHostStreamRecord* record, int32_t status, ZpFetchRequest* request) {
    if (!mScene) return 0xe0000000u;
    bool world = record != nullptr && record == mWorldRecord;
    // The world's request, when the download had none of its own, is the one openStream chose.
    ZpFetchRequest* outcome = world ? (request ? request : record->request) : nullptr;
    if (outcome) outcome->ref();
    uint32_t result = mScene->closeStream(record, status, request);
    // All bytes may arrive and the world still fail in the engine (a VRML 1.0 file without
    // its converter, a download over the size limit).
    bool refused = outcome && outcome->getState() == ZpFetchRequest::kFailed;
    if (outcome) outcome->unref();
    // Nothing else is fetched before the world: a download that ends before any stream was
    // opened is the world's, refused before it reached the scene.
    WorldState notOpened = IZxPlayerHost::kNotOpened;
    if (mWorldState.compare_exchange_strong(notOpened, IZxPlayerHost::kFailed)) return result;
    if (!world && status == 0) mFilesReceived.fetch_add(1);
    if (world) {
        mWorldRecord = nullptr;
        if (mWorldState.load() == IZxPlayerHost::kReceiving)
            mWorldState.store(status == 0 && !refused ? IZxPlayerHost::kArrived : IZxPlayerHost::kFailed);
    }
    return result;
}
