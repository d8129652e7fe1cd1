/*
 * Fetches a list of URLs one at a time until the client accepts one. beginMultiFetch starts at the
 * first URL, the fetch list answers through fetchBegin, fetchUpdate and fetchComplete, and a
 * failure or a refusal at completion moves on through fetchNextURL. mutex_ guards the position,
 * the current request and the failures. Lifetime has two counts: when the last reference goes,
 * unref withdraws the stream from the list, while pins_ keeps the object in memory until callbacks
 * already running have left it.
 */
#include "ZpFetchMultiStream.h"

#include <sys/stat.h>

#include <cerrno>
#include <mutex>

#include "ZpFetchContext.h"
#include "ZpFetchList.h"
#include "ZpFetchDataSourceStream.h"
#include "ZpFetchRequest.h"
#include "ZpLog.h"
#include "ZpLogOwner.h"

ZpFetchMultiStream::ZpFetchMultiStream(ZpSceneManager* sceneManager, ZpFetchStream* client, VbString const* urls,
                                       unsigned long count, VbString const* target, long baseURLIndex)
    : sceneManager_(sceneManager),
      context_(ZpFetchContext::of(sceneManager)),
      fetchList_(context_ ? context_->getFetchList() : nullptr),
      client_(client),
      target_(target ? *target : VbString()),
      baseURLIndex_(baseURLIndex) {
  if (urls) urls_.assign(urls, urls + count);
  // The stream can still be used: fetchNextURL then passes over each URL at once and tells the
  // client that all have failed.
  if (!context_ || !fetchList_)
    ZpLog::postError(0xc00004c9u, "No fetch service for this scene: its url list cannot be fetched");
}

ZpFetchMultiStream::~ZpFetchMultiStream() {
  stopping_.store(true, std::memory_order_release);
  if (fetchList_) fetchList_->withdraw(this);
}

void ZpFetchMultiStream::unpin() {
  // fetch_sub returns the count before the subtraction, so exactly one caller sees 1 and deletes.
  // All references together share one pin, which unref gives back when the last goes.
  if (pins_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void ZpFetchMultiStream::unref() {
  bool last = false;
  {
    std::unique_lock<ZptMutex> guard;
    if (fetchList_) guard = std::unique_lock<ZptMutex>(fetchList_->getMutex());
    if (getRefCount() <= 0) {
      ZpLog::postError(0xc0000001u, "ZpFetchMultiStream::unref on a stream with no reference");
      return;
    }
    ZpRefCount::unrefNoDelete();
    // Under the list's lock no request can hand this stream out between the check and
    // the withdrawal.
    if (getRefCount() == 0 && !released_.exchange(true)) {
      last = true;
      stopping_.store(true, std::memory_order_release);
      if (fetchList_) fetchList_->withdraw(this);
    }
  }
  // Outside the block, so that the list's lock is released before the stream may be deleted.
  if (last) unpin();
}

// A pin keeps only the memory: the last unref still withdraws the stream and makes its callbacks
// return 0.
void ZpFetchMultiStream::fetchHold() { pins_.fetch_add(1, std::memory_order_acq_rel); }

void ZpFetchMultiStream::fetchRelease() { unpin(); }

ZpFetchRequest* ZpFetchMultiStream::getCurrentRequest() const {
  std::lock_guard<ZptMutex> guard(mutex_);
  return current_;
}

long ZpFetchMultiStream::getCurrentIndex() const {
  std::lock_guard<ZptMutex> guard(mutex_);
  return currentIndex_;
}

bool ZpFetchMultiStream::hasAllFailed() const {
  std::lock_guard<ZptMutex> guard(mutex_);
  return allFailed_;
}

std::vector<ZpFetchMultiStream::Failure> ZpFetchMultiStream::getFailures() const {
  std::lock_guard<ZptMutex> guard(mutex_);
  return failures_;
}

void ZpFetchMultiStream::beginMultiFetch() {
  Pin pin(this);
  std::lock_guard<ZptMutex> guard(mutex_);
  if (isStopping()) return;
  // An index of 0 or more means the list was started and has not been accepted or stopped; its old
  // request must not report into the new round.
  if (currentIndex_ >= 0 && fetchList_) fetchList_->withdraw(this);
  allFailed_ = false;
  failures_.clear();
  current_ = nullptr;
  // fetchNextURL raises the index before using it, so -1 makes URL 0 the first.
  currentIndex_ = -1;
  fetchNextURL();
}

void ZpFetchMultiStream::fetchNextURL() {
  Pin pin(this);
  std::lock_guard<ZptMutex> guard(mutex_);
  // fetch may fail before it returns and come back here through fetchComplete. The inner call only
  // leaves a note, and the outer loop goes on, so a long list of failing URLs does not deepen the
  // stack. If URL 0 fails that way, the loop goes straight to index 1.
  if (inNextURL_) {
    nextAgain_ = true;
    return;
  }
  inNextURL_ = true;
  long const count = long(urls_.size());
  do {
    // Cleared before the fetch, since the fetch itself may set it again.
    nextAgain_ = false;
    ++currentIndex_;
    if (currentIndex_ >= count) {
      // An empty list ends silently: the client is not called and allFailed_ stays false.
      if (count > 0 && client_) {
        uint32_t agreed = client_->fetchMultiFailed();
        allFailed_ = true;
        // Each URL's failure was told where it happened.
        if (count > 1 && agreed) ZpLog::postTrace("Unable to fetch any of the specified URL files.");
      }
      break;
    }
    VbString const& url = urls_[size_t(currentIndex_)];
    // Without a base URL the expansion leaves out untouched: the URL is used as it stands.
    VbString expanded;
    if (context_) context_->expandURL(url, expanded, int32_t(baseURLIndex_));
    if (expanded.isEmpty()) expanded = url;
    if (currentIndex_ > 0 && count > 1) ZpLog::postTrace("Trying next URL in list.");
    // fetchList_ came from context_, so the branch that fetches always has a context to ask for
    // its container.
    if (context_ && !context_->mayFetch(expanded, int32_t(baseURLIndex_)))
      nextAgain_ = true;  // refused (and said why): the next URL is tried
    else if (fetchList_ && client_)
      fetchList_->fetch(expanded, target_, context_->getContainer(), this);
    else
      nextAgain_ = true;  // nothing can fetch it: it fails at once
  } while (nextAgain_ && !isStopping());
  inNextURL_ = false;
}

bool ZpFetchMultiStream::tellMissingFile(VbString const& url, std::string const& owner) {
  std::string const path = ZpFetchDataSourceStream::localPathOf(url);
  if (path.empty()) return false;
  struct stat info {};
  // Only a missing file or a path through something that is no folder counts. Other errors, such
  // as a lack of permission, return false and log nothing here.
  if (::stat(path.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR)) return false;
  ZpLogOwner const saying(owner);
  ZpLog::postWarn(0x800006d1u, "cannot open '%s': no such file", path.c_str());
  return true;
}

void ZpFetchMultiStream::passURL() {
  std::lock_guard<ZptMutex> guard(mutex_);
  // Counts a URL as dealt with without fetching it: from -1 the index becomes 0, and the next
  // fetchNextURL takes URL 1.
  ++currentIndex_;
}

uint32_t ZpFetchMultiStream::fetchBegin(ZpFetchRequest* request) {
  if (isStopping()) return 0;
  Pin pin(this);
  std::lock_guard<ZptMutex> guard(mutex_);
  // Asked again because the last reference may have gone while this thread waited for the mutex.
  if (isStopping()) return 0;
  current_ = request;
  if (client_->fetchBegin(request)) return 1;
  // Cleared before the abort, because the failure it reports may start the next URL at once, and
  // that one may set current_ itself.
  current_ = nullptr;
  fetchList_->abortRequest(context_->getContainer(), request);
  return 0;
}

uint32_t ZpFetchMultiStream::fetchUpdate(void const* data, long length, ZpFetchRequest* request) {
  if (isStopping()) return 0;
  Pin pin(this);
  std::lock_guard<ZptMutex> guard(mutex_);
  if (isStopping()) return 0;
  if (client_->fetchUpdate(data, length, request)) return 1;
  current_ = nullptr;
  fetchList_->abortRequest(context_->getContainer(), request);
  return 0;
}

uint32_t ZpFetchMultiStream::fetchComplete(uint32_t failed, ZpFetchRequest* request) {
  if (isStopping()) return 0;
  Pin pin(this);
  if (failed) {
    std::lock_guard<ZptMutex> guard(mutex_);
    current_ = nullptr;
    // Noted before the next URL is tried, so the list is complete when fetchMultiFailed is called.
    if (request != nullptr) failures_.push_back({request->getURL().str(), request->getFailureReason()});
    if (!isStopping()) fetchNextURL();
    return 0;
  }
  // Without the mutex: the client may start new work or release this stream.
  uint32_t accepted = client_->fetchComplete(0, request);
  std::lock_guard<ZptMutex> guard(mutex_);
  current_ = nullptr;
  if (accepted) {
    // Marks the list as finished, so a later beginMultiFetch has nothing to withdraw.
    currentIndex_ = -1;
    return 1;
  }
  // A client that refuses a complete download counts as a failure of that URL, and the list goes
  // on.
  if (request != nullptr) failures_.push_back({request->getURL().str(), request->getFailureReason()});
  if (!isStopping()) fetchNextURL();
  return 0;
}

// Ends the present round without marking the stream as stopping, so beginMultiFetch can start it
// again. The failures noted so far stay readable until then.
void ZpFetchMultiStream::stop() {
  Pin pin(this);
  std::lock_guard<ZptMutex> guard(mutex_);
  if (fetchList_) fetchList_->withdraw(this);
  current_ = nullptr;
  currentIndex_ = -1;
}
