#include "ZpLoadStream.h"

#include <cstddef>
#include <string>
#include <vector>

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
  // The world that asked goes on: the user hears once which link failed, and why.
  std::vector<ZpFetchMultiStream::Failure> const failures = multi_->getFailures();
  auto const why = [](ZpFetchMultiStream::Failure const& failure) {
    return failure.reason.empty() ? std::string("its download failed") : failure.reason;
  };
  if (failures.size() == 1) {
    ZpLog::postWarn(0x800006e6u, "Link to '%s' not followed: %s", failures[0].url.c_str(), why(failures[0]).c_str());
  } else if (!failures.empty()) {
    // A list of thousands keeps to one readable line: the first few, then how many more.
    constexpr size_t kMostNamed = 5;
    std::string list;
    for (size_t i = 0; i < failures.size() && i < kMostNamed; ++i)
      list += (list.empty() ? "'" : "; '") + failures[i].url + "': " + why(failures[i]);
    if (failures.size() > kMostNamed) list += "; and " + std::to_string(failures.size() - kMostNamed) + " more";
    ZpLog::postWarn(0x800006e6u, "Link not followed: none of its URLs loads (%s)", list.c_str());
  }
  finish();
  return 1;
}
