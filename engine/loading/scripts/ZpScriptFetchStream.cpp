#include "ZpScriptFetchStream.h"

#include <limits>

#include "ZpFetchList.h"
#include "ZpFetchRequest.h"
#include "ZpLanguageManager.h"
#include "ZpLog.h"
#include "ZpNodeOrigin.h"
#include "ZpSceneManager.h"
#include "ZpScript.h"
#include "ZpStatus.h"
#include "ZpTransaction.h"
#include "ZpTransactionManager.h"

namespace {

constexpr uint32_t sourceTooLargeError = 0xc00005c1u;
// Sources are handed on with 32-bit lengths.
constexpr size_t maxSourceBytes = static_cast<size_t>(std::numeric_limits<int32_t>::max()) - 1;

}  // namespace

// Carries a finished download to the transaction thread, holding the stream until it has
// run or the queue dropped it.
class ZpScriptFetchStream::Delivery : public ZpTransaction {
public:
  explicit Delivery(ZpScriptFetchStream* stream) : stream_(stream) { stream_->ref(); }
  ~Delivery() override { stream_->unref(); }

  uint32_t execute() override {
    stream_->deliver();
    return ZP_SUCCESS;
  }

private:
  ZpScriptFetchStream* stream_;
};

ZpScriptFetchStream::ZpScriptFetchStream(ZpSceneManager* sceneManager, ZpScript* script, ZpLanguageManager* languages)
    : sceneManager_(sceneManager),
      transactionManager_(sceneManager != nullptr ? sceneManager->getTransactionManager() : nullptr),
      script_(script),
      languages_(languages),
      owner_(ZpNodeOrigin::ownerText(script, "Script")) {}

ZpScriptFetchStream::~ZpScriptFetchStream() = default;

bool ZpScriptFetchStream::start(VbString const& url) {
  ZpFetchList* const list = ZpFetchList::fromApplication();
  ZpHeadContainer* const host = sceneManager_ != nullptr ? sceneManager_->getContainer() : nullptr;
  if (list == nullptr || host == nullptr || transactionManager_ == nullptr) return false;
  // A download that fails at once completes inside fetch, on this thread.
  list->fetch(url, VbString(), host, this);
  return true;
}

void ZpScriptFetchStream::detach() {
  script_ = nullptr;
  if (ZpFetchList* const list = ZpFetchList::fromApplication()) list->withdraw(this);
}

uint32_t ZpScriptFetchStream::fetchUpdate(void const* data, long length, ZpFetchRequest* request) {
  if (length <= 0) return 1;
  if (data == nullptr) return 0;
  // A script's source is one of the world's files, held whole until it is compiled.
  if (sceneManager_ != nullptr &&
      !sceneManager_->getWorldFiles().admitBytes(request != nullptr ? request->getURL() : VbString(""), length, owner_))
    return 0;
  auto const count = static_cast<size_t>(length);
  if (count > maxSourceBytes - bytes_.size()) {
    ZpLog::postError(sourceTooLargeError, "Script source '%s' is too large",
                     request != nullptr ? request->getURL().getString() : "");
    return 0;
  }
  auto const* bytes = static_cast<char const*>(data);
  bytes_.insert(bytes_.end(), bytes, bytes + count);
  return 1;
}

uint32_t ZpScriptFetchStream::fetchComplete(uint32_t failed, ZpFetchRequest* request) {
  failed_ = failed != 0 || request == nullptr ? 1u : 0u;
  if (request != nullptr) {
    url_ = request->getURL();
    mimeType_ = request->getMimeType();
  }
  // The node's state belongs to the transaction thread: the outcome goes there.
  auto* const delivery = new Delivery(this);
  delivery->ref();
  transactionManager_->submitTransaction(delivery, 0, ZpTransactionManager::kScheduledFetch);
  delivery->unref();
  return 1;
}

void ZpScriptFetchStream::deliver() {
  if (ZpFetchList* const list = ZpFetchList::fromApplication()) list->withdraw(this);
  ZpScript* const script = script_;
  if (script == nullptr) return;
  // The delivery's reference keeps this stream while the node lets go of it.
  script->fetchStreamDone(this);
  if (languages_ != nullptr) languages_->sourceFetched(failed_, url_, mimeType_, this);
  script_ = nullptr;
}
