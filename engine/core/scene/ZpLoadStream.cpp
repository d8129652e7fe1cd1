#include "ZpLoadStream.h"

#include "VbString.h"
#include "ZpFetchMultiStream.h"
#include "ZpLog.h"
#include "ZpSceneManager.h"

void ZpLoadStream::start(ZpSceneManager* sceneManager, VbString const* urls, uint32_t count, VbString const& target,
                         int32_t baseIndex) {
  auto* load = new ZpLoadStream(sceneManager);
  load->multi_ = new ZpFetchMultiStream(sceneManager, load, urls, count, &target, baseIndex);
  load->multi_->ref();
  sceneManager->adoptLoad(load);
  ZpLog::postTrace("Fetching targeted at '%s'", target.getString());
  // The load may end inside this call (a refused URL list); it then is gone.
  load->multi_->beginMultiFetch();
}

ZpLoadStream::~ZpLoadStream() = default;

void ZpLoadStream::finish() {
  if (!sceneManager_->forgetLoad(this)) return;  // being cancelled
  // The fetch stays alive until its callback into this load has returned.
  multi_->unref();
  delete this;
}

void ZpLoadStream::cancel() {
  multi_->unref();
  delete this;
}

uint32_t ZpLoadStream::fetchComplete(uint32_t, ZpFetchRequest*) {
  finish();
  return 1;
}

uint32_t ZpLoadStream::fetchMultiFailed() {
  finish();
  return 1;
}
