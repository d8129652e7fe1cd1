#include "ZpImageDownloadCheck.h"

#include "VbString.h"
#include "ZpFetchRequest.h"
#include "ZpImage.h"
#include "ZpLog.h"
#include "ZpLogOwner.h"

namespace {
// Data too short for a format's match expression counts as no known format.
constexpr long kFormatBytes = 12;
}  // namespace

void ZpImageDownloadCheck::begin(ZpFetchRequest* request) {
  state_.store(-1);
  // The fetch layer's type for unknown extensions, and some servers' for anything: the
  // data would be checked for a world header.
  if (request != nullptr && request->getMimeType() == "model/vrml") request->setMimeType(VbString("image"));
}

uint32_t ZpImageDownloadCheck::update(void const* data, long length, ZpFetchRequest* request, std::string const& owner,
                                      char const* field) {
  int32_t state = state_.load();
  if (state != -1) return static_cast<uint32_t>(state);
  bool const known = length >= kFormatBytes && ZpImage::knownFormat(const_cast<void*>(data), length) != nullptr;
  state = known ? 1 : 0;
  state_.store(state);
  if (!known) {
    ZpLogOwner const saying(owner);
    ZpLog::postWarn(0x80000515u, "Unknown image format '%s'%s", request->getURL().getString(), field);
  }
  return static_cast<uint32_t>(state);
}
