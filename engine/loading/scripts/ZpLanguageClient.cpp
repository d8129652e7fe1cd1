/*
 * Registers the native proc it is given with the language manager, under the client's MIME type.
 */
#include "ZpLanguageClient.h"

#include "ZpLanguageManager.h"
#include "ZpNativeProc.h"

ZpLanguageClient::ZpLanguageClient(ZpLanguageManager* manager, VbString const& mimeType)
    : manager_(manager),
      mimeType_(mimeType),
      name_(ZpLanguageManager::isJavascriptType(mimeType) ? "Javascript" : "Unknown") {}

ZpLanguageClient::~ZpLanguageClient() = default;

void ZpLanguageClient::setNativeProc(ZpNativeProc* proc) {
  // The proc is handed over to this call, so without a manager it must be deleted here or it
  // leaks.
  if (manager_ != nullptr) manager_->registerLanguage(proc, mimeType_);
  else delete proc;
}
