/*
 * Notes which PROTO of a fetched file is wanted, then schedules the client's run, also when the
 * fetch failed and request is null.
 */
#include "ZpExternProtoClient.h"

#include "VbString.h"
#include "ZpExternProtoStream.h"
#include "ZpFetchRequest.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"

ZpExternProtoClient::~ZpExternProtoClient() = default;

uint32_t ZpExternProtoClient::definitionFetched(ZpExternProtoStream* stream, ZpFetchRequest* request) {
  if (stream == nullptr) return ZP_FAILURE;
  if (request != nullptr) {
    VbString const& url = request->getURL();
    if (url.str().rfind("data:", 0) != 0) {
      int32_t const hash = url.find('#');
      // A URL without '#' clears the name, so none set earlier on the stream remains.
      stream->setDefinitionName(hash >= 0 ? url.getSubString(hash + 1) : VbString());
    }
  }
  ZpSceneManager* const sceneManager = stream->getSceneManager();
  return schedule(sceneManager != nullptr ? sceneManager->getTransactionManager() : nullptr);
}
