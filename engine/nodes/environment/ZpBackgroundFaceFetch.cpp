#include "ZpBackgroundFaceFetch.h"

#include "ZpBackgroundFace.h"
#include "ZpLog.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"

ZpBackgroundFaceFetch::ZpBackgroundFaceFetch(ZpBackgroundFace* face, int32_t faceNumber, ZpSceneManager* sceneManager,
                                             VbString const* urls, unsigned long count, long baseURLIndex)
    : ZpFetchMultiStream(sceneManager, &receiver_, urls, count, nullptr, baseURLIndex),
      face_(face),
      faceNumber_(faceNumber) {}

ZpBackgroundFaceFetch::~ZpBackgroundFaceFetch() {
  // No transaction may start in a half-destroyed object.
  abortAll();
}

uint32_t ZpBackgroundFaceFetch::Receiver::fetchComplete(uint32_t failed, ZpFetchRequest* request) {
  if (failed != 0 || request == nullptr) return 0;
  ZpSceneManager* const sceneManager = owner_.getSceneManager();
  ZpTransactionManager* const manager = sceneManager != nullptr ? sceneManager->getTransactionManager() : nullptr;
  uint32_t const status = owner_.schedule(manager, request, 1);
  return zpFailed(status) ? 0u : 1u;
}

uint32_t ZpBackgroundFaceFetch::Receiver::fetchMultiFailed() {
  if (owner_.told_.load()) return 0;
  ZpLog::postWarn(0xffffffffu, "Background could not load any file for %sUrl",
                  ZpBackgroundFace::wordOf(owner_.faceNumber_));
  return 0;
}

uint32_t ZpBackgroundFaceFetch::run(void* arg) {
  // A face that let go of this list while its image waited here no longer asks for it.
  if (face_ == nullptr) return 1;
  uint32_t const taken = face_->takeDelivery(static_cast<ZpFetchRequest*>(arg));
  if (taken == 0 && arg != nullptr) told_.store(true);
  return taken;
}
