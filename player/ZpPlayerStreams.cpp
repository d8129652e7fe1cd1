#include "ZpPlayerStreams.h"

#include "ZpFetchRequest.h"
#include "ZpHostStreamRecord.h"
#include "ZpScene.h"
#include "ZpStatus.h"

uint32_t ZpPlayerStreams::openStream(VbString const& mimeType, ZpHostStreamRecord* record, uintptr_t unused,
                                     int32_t* mode) {
  bool const first = worldState_.load() == WorldState::NotOpened;
  uint32_t const result = scene_.openStream(mimeType, record, unused, mode);
  if (first) {
    worldRecord_ = record;
    worldState_.store(zpFailed(result) ? WorldState::Failed : WorldState::Receiving);
  }
  return result;
}

int32_t ZpPlayerStreams::getChunkSize(ZpHostStreamRecord* record) { return scene_.getChunkSize(record); }

int32_t ZpPlayerStreams::writeStream(ZpHostStreamRecord* record, int32_t offset, int32_t length, void const* bytes) {
  int32_t const taken = scene_.writeStream(record, offset, length, bytes);
  if (record != nullptr && record == worldRecord_ && taken >= 0 && length > 0)
    worldBytes_.fetch_add(static_cast<uint64_t>(length));
  return taken;
}

uint32_t ZpPlayerStreams::endStream(ZpHostStreamRecord* record, int32_t status) {
  return scene_.endStream(record, status);
}

uint32_t ZpPlayerStreams::streamStatus(uintptr_t unused1, uintptr_t unused2) {
  return scene_.streamStatus(unused1, unused2);
}

uint32_t ZpPlayerStreams::closeStream(ZpHostStreamRecord* record, int32_t status, ZpFetchRequest* request) {
  bool const world = record != nullptr && record == worldRecord_;
  // Closing releases the host's reference; the request's outcome is read after it.
  if (world && request != nullptr) request->ref();
  uint32_t const result = scene_.closeStream(record, status, request);
  // All bytes may arrive and the world still fail in the engine (a VRML 1.0 file without
  // its converter, a download over the size limit).
  bool const refused = world && request != nullptr && request->getState() == ZpFetchRequest::kFailed;
  if (world && request != nullptr) request->unref();
  // Nothing else is fetched before the world: a download that ends before any stream was
  // opened is the world's, refused before it reached the scene.
  WorldState notOpened = WorldState::NotOpened;
  if (worldState_.compare_exchange_strong(notOpened, WorldState::Failed)) return result;
  if (!world && status == 0) filesReceived_.fetch_add(1);
  if (world) {
    worldRecord_ = nullptr;
    if (worldState_.load() == WorldState::Receiving)
      worldState_.store(status == 0 && !refused ? WorldState::Arrived : WorldState::Failed);
  }
  return result;
}
