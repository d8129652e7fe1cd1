#include "ZpBackgroundFaceFetch.h"

#include <string>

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

uint32_t ZpBackgroundFaceFetch::Receiver::fetchBegin(ZpFetchRequest* request) {
  owner_.check_.begin(request);
  return 1;
}

uint32_t ZpBackgroundFaceFetch::Receiver::fetchUpdate(void const* data, long length, ZpFetchRequest* request) {
  std::string const field = std::string(" for ") + ZpBackgroundFace::wordOf(owner_.faceNumber_) + "Url";
  return owner_.check_.update(data, length, request, owner_.getOwner(), field.c_str());
}

uint32_t ZpBackgroundFaceFetch::Receiver::fetchComplete(uint32_t failed, ZpFetchRequest* request) {
  if (failed != 0 || request == nullptr) return 0;
  ZpSceneManager* const sceneManager = owner_.getSceneManager();
  ZpTransactionManager* const manager = sceneManager != nullptr ? sceneManager->getTransactionManager() : nullptr;
  uint32_t const status = owner_.schedule(manager, request, 1);
  return zpFailed(status) ? 0u : 1u;
}

uint32_t ZpBackgroundFaceFetch::Receiver::fetchMultiFailed() {
  // Each URL of the face that failed was told about, with why.
  ZpLog::postTrace("Background could not load any file for %sUrl", ZpBackgroundFace::wordOf(owner_.faceNumber_));
  return 0;
}

uint32_t ZpBackgroundFaceFetch::run(void* arg) {
  // A face that let go of this list while its image waited here no longer asks for it.
  if (face_ == nullptr) return 1;
  return face_->takeDelivery(static_cast<ZpFetchRequest*>(arg));
}
