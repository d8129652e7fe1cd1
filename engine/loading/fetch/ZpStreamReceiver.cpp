#include "ZpStreamReceiver.h"

#include <mutex>

#include "ZpFetchList.h"
#include "ZpFetchRequest.h"
#include "ZpHostStreamRecord.h"
#include "ZpLog.h"
#include "ZpLogOwner.h"
#include "ZpStatus.h"

ZpStreamReceiver::ZpStreamReceiver(ZpFetchList* fetchList) : fetchList_(fetchList) {}

ZpStreamReceiver::~ZpStreamReceiver() = default;

ZpFetchList* ZpStreamReceiver::getFetchList() const { return fetchList_ ? fetchList_ : ZpFetchList::fromApplication(); }

uint32_t ZpStreamReceiver::openStream(VbString const& mimeType, ZpHostStreamRecord* record, uintptr_t, int32_t*) {
  ZpFetchList* list = getFetchList();
  if (!record || !list) return ZP_FAILURE;
  // The host may have cut or rewritten its copy of the URL: a request matched by it could
  // be another one, and the one handed over would never end, holding its world's load.
  if (record->request) return list->streamBegin(mimeType, record->request) ? ZP_SUCCESS : ZP_FAILURE;
  record->request = list->streamBegin(mimeType, record->url);
  return record->request ? ZP_SUCCESS : ZP_FAILURE;
}

int32_t ZpStreamReceiver::getChunkSize(ZpHostStreamRecord*) { return kChunkSize; }

int32_t ZpStreamReceiver::writeStream(ZpHostStreamRecord* record, int32_t offset, int32_t length, void const* bytes) {
  ZpFetchList* list = getFetchList();
  if (!record || !record->request || !list || length < 0 || (length > 0 && !bytes)) return -1;
  return list->streamData(record->request, offset, length, bytes) ? length : -1;
}

uint32_t ZpStreamReceiver::endStream(ZpHostStreamRecord* record, int32_t status) {
  ZpFetchList* list = getFetchList();
  if (!record || !record->request || !list) return ZP_FAILURE;
  if (status != 0 && !record->failure.empty()) record->request->setFailureReason(record->failure);
  if (record->request->getState() != ZpFetchRequest::kReceiving) return ZP_FAILURE;
  if (!list->streamEnd(record->request, status != 0 ? 1u : 0u)) return ZP_FAILURE;
  // Ending may still fail the download: its last bytes are judged only then (a short file
  // that is no world, say).
  return status != 0 || record->request->getState() == ZpFetchRequest::kComplete ? ZP_SUCCESS : ZP_FAILURE;
}

uint32_t ZpStreamReceiver::streamStatus(uintptr_t, uintptr_t) { return ZP_SUCCESS; }

uint32_t ZpStreamReceiver::closeStream(ZpHostStreamRecord* record, int32_t status, ZpFetchRequest* request) {
  if (!request) return ZP_SUCCESS;
  if (status != 0 && record && !record->failure.empty()) request->setFailureReason(record->failure);
  uint32_t state = request->getState();
  // A link's failure is told once, by the link, with the reason the host gave; a download
  // whose host gave a reason was told with it.
  bool const told = record != nullptr && !record->failure.empty();
  if (status == 2 && state != ZpFetchRequest::kFailed && state != ZpFetchRequest::kComplete && !request->isLink() &&
      !told) {
    std::string const owner = request->getOwner();
    ZpLogOwner const saying(owner);
    ZpLog::postWarn(0x800005bau, "Assuming network error or URL is not found '%s'.", request->getURL().getString());
  }
  uint32_t result = ZP_SUCCESS;
  if (state == ZpFetchRequest::kRequested || state == ZpFetchRequest::kReceiving) {
    ZpFetchList* list = getFetchList();
    if (list && !list->streamEnd(request, status != 0 ? 1u : 0u)) result = ZP_FAILURE;
  }
  request->unref();  // the host's reference, released under the list's lock
  return result;
}
