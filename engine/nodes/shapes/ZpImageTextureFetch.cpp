#include "ZpImageTextureFetch.h"

#include "ZpFetchRequest.h"
#include "ZpImage.h"
#include "ZpImageTexture.h"
#include "ZpLog.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"

namespace {
// Data too short for a format's match expression counts as no known format.
constexpr long kFormatBytes = 12;
}  // namespace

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
  formatState_.store(-1);
  // The fetch layer's type for unknown extensions, and some servers' for anything: the
  // data would be checked for a world header.
  if (request->getMimeType() == "model/vrml") request->setMimeType(VbString("image"));
  return 1;
}

uint32_t ZpImageTextureFetch::update(void const* data, long length, ZpFetchRequest* request) {
  int32_t state = formatState_.load();
  if (state != -1) return static_cast<uint32_t>(state);
  bool const known =
      length >= kFormatBytes && ZpImage::knownFormat(const_cast<void*>(data), length) != nullptr;
  state = known ? 1 : 0;
  formatState_.store(state);
  if (!known) ZpLog::postWarn(0x80000515u, "Unknown image format '%s'", request->getURL().getString());
  return static_cast<uint32_t>(state);
}

uint32_t ZpImageTextureFetch::complete(uint32_t failed, ZpFetchRequest* request) {
  if (failed != 0 || request == nullptr) return 0;
  uint32_t const status = schedule(getSceneManager()->getTransactionManager(), request, 1);
  return zpFailed(status) ? 0u : 1u;
}

uint32_t ZpImageTextureFetch::run(void* arg) {
  if (node_ == nullptr) return 1;
  return node_->takeDelivery(static_cast<ZpFetchRequest*>(arg)) ? 1u : 0u;
}
