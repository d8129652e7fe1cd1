// ZpScene's side of the download protocol: the world's own stream, and its load.
#include "VbString.h"
#include "ZpHostStreamRecord.h"
#include "ZpLog.h"
#include "ZpScene.h"
#include "ZpStatus.h"

ZpFetchRequest* ZpScene::loadWorld(VbString const&) {
  ZpLog::postError(0xc0000000u, "ZpScene::loadWorld: no world loader is available");
  return nullptr;
}

// The first call with a record is taken as the world's own stream; later ones go to
// ZpStreamReceiver.
uint32_t ZpScene::openStream(VbString const& mimeType, ZpHostStreamRecord* record, uintptr_t unused, int32_t* mode) {
  if (record == nullptr) return ZP_FAILURE;
  if (mWorldStreamOpened) return ZpStreamReceiver::openStream(mimeType, record, unused, mode);
  // Set before the load, so a failed load still uses up the world's turn. When loadWorld returns
  // null, the caller gets ZP_FAILURE.
  mWorldStreamOpened = true;
  record->request = loadWorld(record->url);
  return record->request != nullptr ? ZP_SUCCESS : ZP_FAILURE;
}
