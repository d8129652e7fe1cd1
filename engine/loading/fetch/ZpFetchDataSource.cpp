/*
 * Keeps the one request whose file the players open, and leaves the fetching to a stream object
 * that reports back through keep, markReady, setMimeType and release. Player and fetch threads
 * both come here, so the request, the names and the type are touched only under mutex_.
 */
#include "ZpFetchDataSource.h"

#include <mutex>

#include "ZpFetchDataSourceStream.h"
#include "ZpFetchRequest.h"

ZpFetchDataSource::ZpFetchDataSource(VbString const* urls, unsigned long count, ZpSceneManager* sceneManager,
                                     ZpFetchStream* client, long baseURLIndex)
    : stream_(new ZpFetchDataSourceStream(this, urls, count, sceneManager, client, baseURLIndex)) {
  // The source's own counted reference. The stream's pointer back is a plain one, so the
  // destructor has to clear it with detach.
  stream_->ref();
}

ZpFetchDataSource::~ZpFetchDataSource() {
  // First, so that no callback reaches this source any more.
  stream_->detach();
  release();
  // The last reference stops a running download.
  stream_->unref();
}

ZmResult ZpFetchDataSource::close() {
  release();
  return ZM_OK;
}

const char* ZpFetchDataSource::getContentName() {
  std::lock_guard<ZptMutex> lock(mutex_);
  return mimeType_.c_str();
}

ZmResult ZpFetchDataSource::read(char*, long* count) {
  if (count != nullptr) *count = 0;
  return ZM_OK;
}

const char* ZpFetchDataSource::getLocalFileName() {
  std::lock_guard<ZptMutex> lock(mutex_);
  return localFileNames_.empty() ? "" : localFileNames_.back().c_str();
}

uint32_t ZpFetchDataSource::startFetch() {
  // Once, before the first download: the host's warnings name the node the media is for.
  if (!ownerGiven_) {
    stream_->setOwner(getOwner());
    ownerGiven_ = true;
  }
  stream_->beginMultiFetch();
  return 1;
}

ZpFetchRequest* ZpFetchDataSource::getRequest() const {
  std::lock_guard<ZptMutex> lock(mutex_);
  return request_;
}

void ZpFetchDataSource::keep(ZpFetchRequest* request, std::string const& fileName, bool ready) {
  std::lock_guard<ZptMutex> lock(mutex_);
  if (request != request_) {
    // The new request is referenced before the old one is dropped; keeping the same request again
    // leaves its count alone.
    if (request != nullptr) request->ref();
    if (request_ != nullptr) request_->unref();
    request_ = request;
  }
  // push_back on a deque moves no existing string, so pointers already given out by
  // getLocalFileName stay valid.
  if (localFileNames_.empty() || localFileNames_.back() != fileName) localFileNames_.push_back(fileName);
  ready_.store(ready, std::memory_order_release);
}

std::string ZpFetchDataSource::getShownName() {
  std::lock_guard<ZptMutex> lock(mutex_);
  return request_ != nullptr ? request_->getURL().str() : std::string();
}

// mutex_ is not held while the player is told, so a call back into getLocalFileName can take it.
void ZpFetchDataSource::markReady() {
  ready_.store(true, std::memory_order_release);
  tellAvailable();
}

void ZpFetchDataSource::release() {
  std::lock_guard<ZptMutex> lock(mutex_);
  // The flag falls before the reference is dropped, so dataAvailable stops announcing the file
  // before it can be removed.
  ready_.store(false, std::memory_order_release);
  if (request_ == nullptr) return;
  ZpFetchRequest* const request = request_;
  request_ = nullptr;
  // The temp file goes with the request's last reference.
  request->unref();
}

void ZpFetchDataSource::setMimeType(std::string const& mimeType) {
  std::lock_guard<ZptMutex> lock(mutex_);
  mimeType_ = mimeType;
}
