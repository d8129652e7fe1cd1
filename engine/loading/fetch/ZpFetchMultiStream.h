#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "VbString.h"
#include "ZpFetchStream.h"
#include "ZpRefCount.h"
#include "ZptMutex.h"

class ZpFetchContext;
class ZpFetchList;
class ZpSceneManager;

// Fetches the first reachable URL of a url list: each URL is expanded against a base URL
// and fetched through the fetch list; the callbacks are relayed to the client, and a
// failed or refused URL moves on to the next one. Only the end of the list is reported
// (fetchMultiFailed); the client never hears fetchComplete with failed set.
//
// Owners take a reference, call beginMultiFetch and drop their reference when they no
// longer want results: from then on the client hears nothing more, the stream leaves its
// download (which is aborted unless another requester still wants it), and the object is
// freed once no callback runs in it. Make it with new and release it with unref.
class ZpFetchMultiStream : public ZpFetchStream, public ZpRefCount {
public:
  // urls (count of them) and target (null: "") are copied. The scene manager gives the
  // URL expansion, the host and the fetch list (ZpFetchContext).
  ZpFetchMultiStream(ZpSceneManager* sceneManager, ZpFetchStream* client, VbString const* urls, unsigned long count,
                     VbString const* target, long baseURLIndex);
  ~ZpFetchMultiStream() override;

  // Whose URLs these are, as its warnings end (", in AudioClip at line 2 of '...'"); set
  // before beginMultiFetch, read by whatever thread fails a URL.
  void setOwner(std::string owner) { owner_ = std::move(owner); }
  std::string const& getOwner() const { return owner_; }
  std::string ownerText() const override { return owner_; }

  // A local URL whose file does not exist is told about here, as owner's (see setOwner):
  // true then, and the next URL is to be tried. A file that exists is left to whoever
  // reads it, and says what is wrong with it.
  static bool tellMissingFile(VbString const& url, std::string const& owner);

  // Starts the first URL (a running download is abandoned first).
  void beginMultiFetch();

  uint32_t fetchBegin(ZpFetchRequest* request) override;
  uint32_t fetchUpdate(void const* data, long length, ZpFetchRequest* request) override;
  uint32_t fetchComplete(uint32_t failed, ZpFetchRequest* request) override;
  void fetchHold() override;
  void fetchRelease() override;
  bool holdsLoad() const override { return client_ != nullptr && client_->holdsLoad(); }

  // Abandons the URL being fetched: the client hears nothing more of it and no further URL
  // is tried until beginMultiFetch.
  virtual void stop();
  // Goes on with the next URL, or tells the client that all failed. Under the mutex.
  virtual void fetchNextURL();

  // The last owner's release stops the stream before anything else can reach it.
  void unref() override;

  ZpSceneManager* getSceneManager() const { return sceneManager_; }
  ZpFetchStream* getClient() const { return client_; }
  int32_t getURLCount() const { return int32_t(urls_.size()); }
  VbString const& getURL(int32_t i) const { return urls_[size_t(i)]; }
  VbString const& getTarget() const { return target_; }
  long getBaseURLIndex() const { return baseURLIndex_; }
  ZpFetchRequest* getCurrentRequest() const;
  long getCurrentIndex() const;
  bool hasAllFailed() const;
  // Each URL tried since beginMultiFetch that failed, as fetched, with why (empty when
  // nobody said), in order.
  struct Failure {
    std::string url;
    std::string reason;
  };
  std::vector<Failure> getFailures() const;
  bool isStopping() const { return stopping_.load(std::memory_order_acquire); }

protected:
  ZptMutex& getMutex() const { return mutex_; }
  // The next URL was dealt with without the fetch list: fetchNextURL goes on after it.
  void passURL();
  ZpFetchContext* getContext() const { return context_; }

private:
  // Keeps the object alive while a call runs in it.
  class Pin {
  public:
    explicit Pin(ZpFetchMultiStream* stream) : stream_(stream) { stream_->pins_.fetch_add(1); }
    ~Pin() { stream_->unpin(); }
    Pin(Pin const&) = delete;
    Pin& operator=(Pin const&) = delete;

  private:
    ZpFetchMultiStream* stream_;
  };

  void unpin();

  ZpSceneManager* sceneManager_;
  ZpFetchContext* context_;
  ZpFetchList* fetchList_;
  ZpFetchStream* client_;
  std::vector<VbString> urls_;
  VbString target_;
  long baseURLIndex_;
  std::string owner_;
  ZpFetchRequest* current_ = nullptr;
  long currentIndex_ = -1;
  bool allFailed_ = false;
  mutable ZptMutex mutex_;
  std::atomic<bool> stopping_{false};
  // The owners together hold one pin; callbacks in progress hold one each.
  std::atomic<int32_t> pins_{1};
  std::atomic<bool> released_{false};
  // A URL that fails while it is being started does not recurse into the next one.
  bool inNextURL_ = false;
  bool nextAgain_ = false;
  std::vector<Failure> failures_;
};
