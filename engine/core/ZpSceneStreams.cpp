// ZpScene's side of the download protocol: the host streams data in, the fetch list takes it.
#include "VbString.h"
#include "ZpLog.h"
#include "ZpScene.h"
#include "ZpStatus.h"

ZpFetchRequest* ZpScene::loadWorld(VbString const&) {
  ZpLog::postError(0xc0000000u, "ZpScene::loadWorld: no world loader is available");
  return nullptr;
}

// Until the fetch list takes streams, every stream is refused and the host abandons it.
uint32_t ZpScene::openStream(VbString const&, ZpHostStreamRecord*, uintptr_t, int32_t*) {
  mWorldStreamOpened = true;
  return ZP_FAILURE;
}

int32_t ZpScene::writeStream(ZpHostStreamRecord*, int32_t, int32_t, void const*) { return -1; }

uint32_t ZpScene::endStream(ZpHostStreamRecord*, int32_t) { return ZP_FAILURE; }

uint32_t ZpScene::closeStream(ZpHostStreamRecord*, int32_t, ZpFetchRequest*) { return ZP_SUCCESS; }
