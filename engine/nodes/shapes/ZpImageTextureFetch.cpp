/*
 * Carries a finished download from the delivery callbacks to the texture node. The receiver relays
 * each callback here: begin and update feed the format check, and complete schedules the
 * transaction in which run gives the request to the node.
 */
#include "ZpImageTextureFetch.h"

#include "ZpFetchRequest.h"
#include "ZpImageTexture.h"
#include "ZpLog.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"

// The base gets the address of receiver_ before that member is constructed, so its constructor may
// store the pointer but must not call through it.
ZpImageTextureFetch::ZpImageTextureFetch(ZpImageTexture* node, ZpSceneManager* sceneManager, VbString const* urls,
                                         unsigned long count, long baseURLIndex)
    : ZpFetchMultiStream(sceneManager, &receiver_, urls, count, nullptr, baseURLIndex), node_(node) {}

ZpImageTextureFetch::~ZpImageTextureFetch() = default;

uint32_t ZpImageTextureFetch::Receiver::fetchBegin(ZpFetchRequest* request) { return owner_.begin(request); }

uint32_t ZpImageTextureFetch::Receiver::fetchUpdate(void const* data, long length, ZpFetchRequest* request) {
  return owner_.update(data, length, request);
}

uint32_t ZpImageTextureFetch::Receiver::fetchComplete(uint32_t failed, ZpFetchRequest* request) {
  return owner_.complete(failed, request);
}

uint32_t ZpImageTextureFetch::begin(ZpFetchRequest* request) {
  check_.begin(request);
  return 1;
}

uint32_t ZpImageTextureFetch::update(void const* data, long length, ZpFetchRequest* request) {
  return check_.update(data, length, request, getOwner());
}

uint32_t ZpImageTextureFetch::complete(uint32_t failed, ZpFetchRequest* request) {
  // A failed download is answered with 0 and starts no transaction.
  if (failed != 0 || request == nullptr) return 0;
  uint32_t const status = schedule(getSceneManager()->getTransactionManager(), request, 1);
  return zpFailed(status) ? 0u : 1u;
}

uint32_t ZpImageTextureFetch::run(void* arg) {
  // After detach the late download counts as handled.
  if (node_ == nullptr) return 1;
  return node_->takeDelivery(static_cast<ZpFetchRequest*>(arg)) ? 1u : 0u;
}
