/*
 * Feeds one open file to the scene through its owner's open, write and stop calls, as an object
 * that owns itself. start makes it on the heap and next posts step, which reads one block and
 * posts again until readBlock returns false. Every way out ends in delete, so nobody may touch the
 * object after finish, or after a false from readBlock.
 */
#include "ZxLocalRead.h"

#include "ZpStreamReceiver.h"
#include "ZxControlParts.h"
#include "ZxHeadContainer.h"

namespace {

constexpr int32_t kFailed = 2;

}  // namespace

ZxLocalRead::ZxLocalRead(ZxDownloads& owner, FILE* file, const ZpHostStreamRecord& record, ZxFetchKind kind)
    : mOwner(owner), mFile(file), mRecord(record), mKind(kind) {}

ZxLocalRead::~ZxLocalRead() {
    mOwner.remove(this);
    if (mFile) std::fclose(mFile);
}

void ZxLocalRead::start(ZxDownloads& owner, FILE* file, const ZpHostStreamRecord& record, ZxFetchKind kind) {
    auto* read = new ZxLocalRead(owner, file, record, kind);
    ZxDownloads::Opened const opened = owner.openStream("", read->mRecord, kind);
    // Only a refusal is told to the scene here, as a failed end and close. The object is deleted
    // before it was added, so the remove in its destructor must accept a download it does not
    // know.
    if (opened != ZxDownloads::Opened::Taken) {
        ZpStreamReceiver* scene = owner.parts().sceneStreams();
        if (opened == ZxDownloads::Opened::Refused && scene) {
            scene->endStream(&read->mRecord, kFailed);
            scene->closeStream(&read->mRecord, kFailed, read->mRecord.request);
        }
        delete read;
        return;
    }
    // Added before next runs, because without a container next reads the whole file and deletes
    // the object before it returns.
    owner.add(read);
    read->next();
}

void ZxLocalRead::next() {
    ZxHeadContainer* container = mOwner.container();
    if (!container) {
        // No loop to come back from: the whole file now.
        while (readBlock()) {
        }
        return;
    }
    // The window went: the read ends with it.
    if (!container->postTask(&ZxLocalRead::step, &ZxLocalRead::drop, this)) finish(true);
}

bool ZxLocalRead::readBlock() {
    // Looked at on each block, since the scene can go between two turns. The object then goes
    // quietly, with no stop reported.
    if (mAborted || !mOwner.parts().sceneStreams()) {
        delete this;
        return false;
    }
    if (mBuffer.empty()) mBuffer.resize(ZxDownloads::kLocalBlock);
    size_t n = std::fread(mBuffer.data(), 1, mBuffer.size(), mFile);
    // Zero bytes means either the end or an error, and ferror tells them apart. An empty file
    // comes straight here and ends well, with nothing written.
    if (n == 0) {
        bool const failed = std::ferror(mFile) != 0;
        finish(failed, failed ? "reading it failed" : "");
        return false;
    }
    if (!mOwner.writeBlocks(mRecord, mOffset, mBuffer.data(), n, mKind)) {
        finish(true);
        return false;
    }
    mOffset += n;
    return true;
}

void ZxLocalRead::finish(bool failed, const std::string& why) {
    if (!mAborted && mOwner.parts().sceneStreams()) mOwner.stopBinding(failed ? E_FAIL : S_OK, mRecord, true, mKind, why);
    delete this;
}

void ZxLocalRead::step(void* context) {
    auto* read = static_cast<ZxLocalRead*>(context);
    // After a false the object is gone, so next may be called only on true.
    if (read->readBlock()) read->next();
}

void ZxLocalRead::drop(void* context) { static_cast<ZxLocalRead*>(context)->finish(true); }
