#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "VbString.h"
#include "ZpDownloadLimit.h"
#include "ZpTempFolder.h"
#include "ZptMutex.h"

class ZpFetchRequest;
class ZpFetchStream;
class ZpHeadContainer;

// The process's downloads. fetch hands URLs to the host's fetchUrl (joining a pending
// download of the same URL) and serves data:, urn: and mailto: itself; the scene's stream
// operations bring the host's data back through streamBegin, streamData and streamEnd.
//
// The mutex is recursive and guards the request array, every request's state and records,
// and the release of requests. No requester callback is made while this list's code holds
// it, so a requester may start or abort fetches from any callback.
class ZpFetchList {
public:
  ZpFetchList();
  // The application's list (ZpAppGlobals::getFetchList); null while no application runs.
  static ZpFetchList* fromApplication();
  // Aborts what is still receiving, frees every request and sweeps the temp folder.
  virtual ~ZpFetchList();
  ZpFetchList(ZpFetchList const&) = delete;
  ZpFetchList& operator=(ZpFetchList const&) = delete;

  // Starts or joins a download; results come through the requester's callbacks. An empty
  // URL, one holding a NUL byte (but for "data:"), a missing host or a refused hand-off
  // fail the request (the requester hears it), and so does "mailto:", which only the host
  // handles. A null requester: nothing happens.
  void fetch(VbString const& url, VbString const& target, ZpHeadContainer* host, ZpFetchStream* requester);
  // The host opens the URL in the target frame; nothing comes back.
  void openInBrowser(VbString const& url, VbString const& target, ZpHeadContainer* host);
  // Fail the newest request of the URL, or the given request, unless it already ended.
  // A request that another thread is receiving ends on that thread at its next chunk.
  void abortURL(ZpHeadContainer* host, VbString const& url);
  void abortRequest(ZpHeadContainer* host, ZpFetchRequest* request);
  // The requester leaves every request it is recorded in and hears nothing more from
  // them; a request that no requester wants any longer is aborted. Other requesters of
  // the same download are not affected.
  void withdraw(ZpFetchStream* requester);

  // Adds a request made outside (the list adopts it: its temp file goes in this list's
  // folder); remove takes it out of the array (it stays alive while referenced).
  void add(ZpFetchRequest* request);
  void remove(ZpFetchRequest* request);

  // The receiving end of the host protocol (host thread).
  ZpFetchRequest* streamBegin(VbString const& mimeType, VbString const& url);
  // Begins the request that was handed to the host with its URL; null when it ended already
  // or is none of this list's.
  ZpFetchRequest* streamBegin(VbString const& mimeType, ZpFetchRequest* request);
  uint32_t streamData(ZpFetchRequest* request, long offset, long length, void const* data);
  uint32_t streamEnd(ZpFetchRequest* request, uint32_t aborted);

  // Served on the caller's thread; 1 when data was delivered.
  uint32_t fetchDataURL(VbString const& url, VbString const& target, ZpFetchStream* requester);
  uint32_t fetchURN(VbString const& url, VbString const& target, ZpFetchStream* requester);

  // The files a host's world fetched, kept from startWorld until the next startWorld or
  // forgetWorld: a URL fetched again for that host (whatever its #fragment) is served
  // from the file kept, on the caller's thread as a data: URL is, and never asked of the
  // host twice. Complete downloads of the host's own are kept (not data: or urn:, nor
  // VRML 1.0 files, whose converted text was made for one request). Hosts without a world
  // have nothing kept.
  void startWorld(ZpHeadContainer const* host);
  void forgetWorld(ZpHeadContainer const* host);

  // The most bytes one download may hold once decompressed; a download that would hold
  // more fails with a logged error. The environment variable HALVORN_DOWNLOAD_LIMIT sets
  // it for a new list (a number of bytes, optionally followed by K, M or G).
  static constexpr uint64_t kDefaultDownloadLimit = ZpDownloadLimit::kDefault;
  void setDownloadLimit(uint64_t bytes) { downloadLimit_.store(bytes, std::memory_order_relaxed); }
  uint64_t getDownloadLimit() const { return downloadLimit_.load(std::memory_order_relaxed); }

  ZptMutex& getMutex() const { return mutex_; }
  ZpTempFolder& getTempFolder() { return tempFolder_; }
  // The VRML 1.0 converter library's name (tests point it elsewhere).
  void setConverterLibrary(std::string const& name);
  std::string getConverterLibrary() const;
  // Requests in the array (pending or not yet released).
  int32_t getRequestCount() const;
  // Which downloads still on their way a call is about: all, those a load waits for
  // (ZpFetchStream::holdsLoad), the links a world follows, or all but those links.
  enum class Pick { All, HoldingLoads, Links, Content };
  // The URLs of requests still waiting for the host or receiving, oldest first, each once;
  // with a host, only those of its requesters (a scene's downloads are its host's).
  std::vector<std::string> getPendingURLs(ZpHeadContainer const* host = nullptr, Pick which = Pick::All) const;
  // Fails those requests of host's requesters as downloads that took too long, reason
  // saying so; their URLs as getPendingURLs gives them. The host's own download of each
  // ends when it next delivers (its data is refused).
  std::vector<std::string> giveUp(ZpHeadContainer const* host, Pick which, std::string const& reason);

private:
  friend class ZpFetchRequest;
  // A request being destroyed leaves the array (and the served list).
  void forget(ZpFetchRequest* request);
  ZpFetchRequest* makeServedRequest(VbString const& url, VbString const& target, ZpFetchStream* requester);
  void releaseServedRequest(ZpFetchRequest* request);
  void failAtOnce(VbString const& url, VbString const& target, ZpHeadContainer* host, ZpFetchStream* requester);
  // A request completed: it is kept for the worlds of the hosts it was fetched for.
  void remember(ZpFetchRequest* request, std::vector<ZpHeadContainer*> const& hosts);
  // The kept request of url for host, referenced; null when none.
  ZpFetchRequest* cachedFor(ZpHeadContainer const* host, VbString const& url);
  // Serves url to requester from the file of cached.
  void serveFromCache(ZpFetchRequest* cached, VbString const& url, VbString const& target, ZpFetchStream* requester);
  bool isKnown(ZpFetchRequest* request) const;
  // Under the lock: request is on its way for host and which picks it.
  bool isPending(ZpFetchRequest const* request, ZpHeadContainer const* host, Pick which) const;

  mutable ZptMutex mutex_;
  // Oldest first; no references held.
  std::vector<ZpFetchRequest*> requests_;
  // data:, urn: and failed-at-once requests while they are served; never joined or matched.
  std::vector<ZpFetchRequest*> served_;
  // The complete downloads kept for each host's world, by URL without its fragment; one
  // reference each.
  std::unordered_map<ZpHeadContainer const*, std::unordered_map<std::string, ZpFetchRequest*>> cached_;
  ZpTempFolder tempFolder_;
  std::string converterLibrary_;
  std::atomic<uint64_t> downloadLimit_;
};
