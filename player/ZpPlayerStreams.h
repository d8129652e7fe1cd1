#pragma once

#include <atomic>
#include <cstdint>

#include "ZpStreamReceiver.h"

class ZpScene;

// The scene's stream operations as the player command's downloads reach them: everything
// is passed to the scene, and the end of the scene's first stream, its world, is noted so
// the command knows whether the world arrived.
class ZpPlayerStreams : public ZpStreamReceiver {
public:
  enum class WorldState : int32_t { NotOpened, Receiving, Arrived, Failed };

  explicit ZpPlayerStreams(ZpScene& scene) : scene_(scene) {}

  uint32_t openStream(VbString const& mimeType, ZpHostStreamRecord* record, uintptr_t unused,
                      int32_t* mode) override;
  int32_t getChunkSize(ZpHostStreamRecord* record = nullptr) override;
  int32_t writeStream(ZpHostStreamRecord* record, int32_t offset, int32_t length, void const* bytes) override;
  uint32_t endStream(ZpHostStreamRecord* record, int32_t status) override;
  uint32_t streamStatus(uintptr_t unused1, uintptr_t unused2) override;
  // A record's request is the one closed when the host passes none (the world's stream
  // was opened without a request of the host's).
  uint32_t closeStream(ZpHostStreamRecord* record, int32_t status, ZpFetchRequest* request) override;

  WorldState getWorldState() const { return worldState_.load(); }
  // The world's bytes received so far, and the other files that arrived whole.
  uint64_t getWorldBytes() const { return worldBytes_.load(); }
  uint32_t getFilesReceived() const { return filesReceived_.load(); }

private:
  ZpScene& scene_;
  ZpHostStreamRecord* worldRecord_ = nullptr;
  std::atomic<WorldState> worldState_{WorldState::NotOpened};
  std::atomic<uint64_t> worldBytes_{0};
  std::atomic<uint32_t> filesReceived_{0};
};
