/*
 * Sends each URL a requester asks for to whatever can serve it, and brings the bytes back through
 * a ZpFetchRequest's begin, write and complete. data: and urn: URLs and files kept for a world are
 * served before fetch returns; other downloads are handed to the host, which answers through
 * streamBegin, streamData and streamEnd. mutex_ guards the two request arrays and the kept files.
 * The arrays hold bare pointers, so the aborting calls look a request up and reference it under
 * the lock, then release the lock before complete, which may call requesters that fetch or abort
 * again.
 */
#include "ZpFetchList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "BuiltinUrn.h"
#include "ZpApp.h"
#include "ZpAppGlobals.h"
#include "ZpDataURL.h"
#include "ZpDownloadLimit.h"
#include "ZpFetchRequest.h"
#include "ZpFetchStream.h"
#include "ZpHeadContainer.h"
#include "ZpLog.h"
#include "ZpMimeTypes.h"
#include "ZpResource.h"
#include "ZpStatus.h"
#include "ZpURN.h"
#include "ZpVrml1Converter.h"

namespace {

// The most bytes of a urn: file passed on in one write. A file of 100000 bytes normally goes out
// as 65536 bytes and then 34464.
constexpr long kUrnChunk = 65536;

bool startsWith(std::string const& text, char const* prefix) {
  // compare clamps the length to the text's end, so a text shorter than the prefix is simply
  // unequal and needs no length test of its own.
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// A URL as one log line can show it whole: its text would end at a NUL byte, and a line
// break would split the line.
std::string withControlsShown(std::string const& text) {
  static char const hex[] = "0123456789ABCDEF";
  std::string shown;
  for (char const c : text) {
    // char may be signed. Without the cast a UTF-8 byte such as 0xC3 would be negative, pass the
    // test for control characters and index hex below its start.
    auto const byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      shown += '%';
      // The high half comes first, then the low one: a line feed, 0x0A, gives hex[0] and hex[10]
      // and is shown as "%0A".
      shown += hex[byte >> 4];
      shown += hex[byte & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

// The environment is read once, here. A later change of the variable reaches new lists only; this
// one changes through setDownloadLimit.
ZpFetchList::ZpFetchList()
    : converterLibrary_(ZpVrml1Converter::kDefaultLibrary), downloadLimit_(ZpDownloadLimit::fromEnvironment()) {}

ZpFetchList* ZpFetchList::fromApplication() {
  auto* globals = static_cast<ZpAppGlobals*>(getZpApp(ZpAppTypeGlobals));
  return globals ? globals->getFetchList() : nullptr;
}

// Holds the lock to the end; as the mutex is recursive, callbacks made by finish on this thread
// can still call into the list. The receiving requests are collected first because those callbacks
// may change requests_ while the aborts run.
ZpFetchList::~ZpFetchList() {
  std::lock_guard<ZptMutex> guard(mutex_);
  std::vector<ZpFetchRequest*> receiving;
  for (ZpFetchRequest* request : requests_) {
    if (request->getState() == ZpFetchRequest::kReceiving && !request->isFinishing()) receiving.push_back(request);
  }
  for (ZpFetchRequest* request : receiving) {
    if (!isKnown(request)) continue;  // an earlier abort's callbacks released it
    ZpLog::postTrace("Request was aborted on exit '%s'", request->getURL().getString());
    // Callbacks made by finish may drop the other references; this one keeps the request alive
    // until finish has returned.
    request->ref();
    request->finish(1, true);
    request->unref();
  }
  // Whatever is left loses all its references: nothing may use the list after this.
  cached_.clear();
  std::vector<ZpFetchRequest*> all = requests_;
  all.insert(all.end(), served_.begin(), served_.end());
  // The arrays are emptied before the deletes, so that a lookup made while they run cannot return
  // a request that is already gone.
  requests_.clear();
  served_.clear();
  for (ZpFetchRequest* request : all) {
    request->list_.store(nullptr, std::memory_order_release);
    delete request;
  }
  // Swept last, when the requests whose files lie in the folder have been deleted.
  tempFolder_.sweep();
}

void ZpFetchList::setConverterLibrary(std::string const& name) {
  std::lock_guard<ZptMutex> guard(mutex_);
  converterLibrary_ = name;
}

std::string ZpFetchList::getConverterLibrary() const {
  // The copy is made under the lock, since setConverterLibrary may replace the string on another
  // thread.
  std::lock_guard<ZptMutex> guard(mutex_);
  return converterLibrary_;
}

int32_t ZpFetchList::getRequestCount() const {
  std::lock_guard<ZptMutex> guard(mutex_);
  return int32_t(requests_.size());
}

// A request that is finishing no longer counts, even while its state still says requested or
// receiving: its outcome is being delivered.
bool ZpFetchList::isPending(ZpFetchRequest const* request, ZpHeadContainer const* host, Pick which) const {
  uint32_t const state = request->getState();
  if ((state != ZpFetchRequest::kRequested && state != ZpFetchRequest::kReceiving) || request->isFinishing())
    return false;
  if (host != nullptr && !request->hasRequesterOf(host)) return false;
  switch (which) {
    case Pick::All:
      return true;
    case Pick::Links:
      return request->isLink();
    case Pick::Content:
      return !request->isLink();
    case Pick::HoldingLoads:
      // One requester that holds a load is enough, however many others share the download. Records
      // without a requester are passed over.
      return std::any_of(request->records_.begin(), request->records_.end(), [](ZpFetchRequest::Record const& record) {
        return record.requester != nullptr && record.requester->holdsLoad();
      });
  }
  return false;
}

std::vector<std::string> ZpFetchList::getPendingURLs(ZpHeadContainer const* host, Pick which) const {
  std::lock_guard<ZptMutex> guard(mutex_);
  std::vector<std::string> urls;
  // A link for another frame than the world's own is kept apart, but is on its way as well.
  std::vector<ZpFetchRequest*> all = requests_;
  all.insert(all.end(), served_.begin(), served_.end());
  for (ZpFetchRequest* request : all) {
    if (!isPending(request, host, which)) continue;
    std::string const& url = request->getURL().str();
    // A linear search rather than a set keeps the order in which the requests were found; two
    // requests of one URL give one entry.
    if (std::find(urls.begin(), urls.end(), url) == urls.end()) urls.push_back(url);
  }
  return urls;
}

// Works in two steps: the matching requests are referenced under the lock, then failed without it.
// The failed requesters may start new fetches, which change the arrays, so the second step goes
// through its own list.
std::vector<std::string> ZpFetchList::giveUp(ZpHeadContainer const* host, Pick which, std::string const& reason) {
  std::vector<ZpFetchRequest*> late;
  std::vector<std::string> urls;
  {
    std::lock_guard<ZptMutex> guard(mutex_);
    std::vector<ZpFetchRequest*> all = requests_;
    all.insert(all.end(), served_.begin(), served_.end());
    for (ZpFetchRequest* request : all) {
      if (!isPending(request, host, which)) continue;
      request->ref();
      late.push_back(request);
      std::string const& url = request->getURL().str();
      if (std::find(urls.begin(), urls.end(), url) == urls.end()) urls.push_back(url);
    }
  }
  // Their requesters hear of it now (a url list goes on with its next URL), unless another
  // thread delivers one: that one ends at its next chunk.
  for (ZpFetchRequest* request : late) {
    // Set before complete, because a requester may read the reason from within its failure
    // callback, as ZpFetchMultiStream::fetchComplete does.
    request->setFailureReason(reason);
    request->complete(1);
    request->unref();
  }
  return urls;
}

// The caller holds mutex_. Only pointer values are compared, so a pointer to a request that may be
// gone can be asked about; it must not be dereferenced before this says yes.
bool ZpFetchList::isKnown(ZpFetchRequest* request) const {
  return std::find(requests_.begin(), requests_.end(), request) != requests_.end() ||
         std::find(served_.begin(), served_.end(), request) != served_.end();
}

void ZpFetchList::forget(ZpFetchRequest* request) {
  std::lock_guard<ZptMutex> guard(mutex_);
  requests_.erase(std::remove(requests_.begin(), requests_.end(), request), requests_.end());
  served_.erase(std::remove(served_.begin(), served_.end(), request), served_.end());
}

// Takes no reference. Adding a request of this list again is harmless, as the search below keeps
// it in the array once; a request owned by another list is refused and left as it was.
void ZpFetchList::add(ZpFetchRequest* request) {
  if (!request) return;
  std::lock_guard<ZptMutex> guard(mutex_);
  ZpFetchList* owner = request->getFetchList();
  if (owner && owner != this) {
    ZpLog::postError(0xc00004c5u, "Request for '%s' belongs to another fetch list", request->getURL().getString());
    return;
  }
  request->list_.store(this, std::memory_order_release);
  if (std::find(requests_.begin(), requests_.end(), request) == requests_.end()) requests_.push_back(request);
}

// Leaves list_ set, so the request still counts as this list's and can be added again. Out of the
// array, it is no longer matched by URL or freed by the destructor.
void ZpFetchList::remove(ZpFetchRequest* request) {
  std::lock_guard<ZptMutex> guard(mutex_);
  requests_.erase(std::remove(requests_.begin(), requests_.end(), request), requests_.end());
}

// Makes a request that the list itself feeds. It goes into served_, where withdraw can find it but
// no other fetch joins it and no host stream is matched to it by URL. The caller must end with
// releaseServedRequest, which drops the reference taken here.
ZpFetchRequest* ZpFetchList::makeServedRequest(VbString const& url, VbString const& target, ZpFetchStream* requester) {
  auto* request = new ZpFetchRequest(url, target, requester, this);
  std::lock_guard<ZptMutex> guard(mutex_);
  served_.push_back(request);
  request->addRequester(nullptr, requester);
  request->ref();  // the server's, until it is done
  return request;
}

void ZpFetchList::releaseServedRequest(ZpFetchRequest* request) { request->unref(); }

void ZpFetchList::failAtOnce(VbString const& url, VbString const& target, ZpHeadContainer*, ZpFetchStream* requester) {
  // Even a failure known beforehand goes through a request, so the requester hears it by the usual
  // callback. That happens before fetch returns, and a requester with a URL list may ask for its
  // next one from inside the call.
  ZpFetchRequest* request = makeServedRequest(url, target, requester);
  request->complete(1);
  releaseServedRequest(request);
}

// The order of the tests matters: URLs that need no host are dealt with before a missing host is a
// failure, and the host is asked only when neither a kept file nor a pending request can answer.
void ZpFetchList::fetch(VbString const& url, VbString const& target, ZpHeadContainer* host, ZpFetchStream* requester) {
  if (!requester) return;
  std::string const& text = url.str();
  if (text.empty()) {
    // A requester left waiting for ever would keep its world from opening.
    ZpLog::postWarn(0x800004c6u, "Unable to fetch an empty URL.");
    failAtOnce(url, target, host, requester);
    return;
  }
  size_t colon = text.find(':');
  // The colon stays in the scheme: for "urn:a:b" the first colon is at 3 and the scheme is "urn:".
  // A URL without a colon has an empty scheme and goes on towards the host.
  std::string scheme = colon == std::string::npos ? std::string() : text.substr(0, colon + 1);
  // Comes before the NUL test because the parser is given the whole string with its length, so a
  // NUL byte does not cut the URL short.
  if (scheme == "data:") {
    fetchDataURL(url, target, requester);
    return;
  }
  if (text.find('\0') != std::string::npos) {
    // Hosts and file names read a URL up to its first NUL byte: they would fetch another one.
    ZpLog::postWarn(0x800004c6u, "Unable to fetch '%s': a URL cannot hold a NUL byte", withControlsShown(text).c_str());
    failAtOnce(url, target, host, requester);
    return;
  }
  if (scheme == "urn:") {
    fetchURN(url, target, requester);
    return;
  }
  if (scheme == "mailto:") {
    // The host opens mail itself and nothing comes back: a requester left waiting would
    // never try its next URL.
    if (host) host->fetchUrl(url, &target, nullptr);
    ZpLog::postTrace("'%s' was handed to the host; no data follows", text.c_str());
    if (host && !target.isEmpty()) {
      // A link the host opens is followed: its list ends here.
      ZpFetchRequest* request = makeServedRequest(url, target, requester);
      request->complete(0);
      releaseServedRequest(request);
      return;
    }
    failAtOnce(url, target, host, requester);
    return;
  }
  if (!host) {
    ZpLog::postWarn(0x800004c7u, "Unable to fetch '%s': no host to download it.", url.getString());
    failAtOnce(url, target, host, requester);
    return;
  }

  // Only a fetch without a target may be answered from a kept file. A javascript: URL is left out
  // here and in the join below, since its text is code to run and not the name of a file.
  if (target.isEmpty() && !startsWith(text, "javascript:")) {
    if (ZpFetchRequest* const cached = cachedFor(host, url)) {
      ZpLog::postTrace("Found %s among the world's files", text.c_str());
      // The reference cachedFor took keeps the file's request alive meanwhile, even if a callback
      // starts or forgets the world and so drops the kept one.
      serveFromCache(cached, url, target, requester);
      cached->unref();
      return;
    }
  }

  ZpFetchRequest* request = nullptr;
  bool joined = false;
  {
    std::lock_guard<ZptMutex> guard(mutex_);
    if (!startsWith(text, "javascript:") && target.isEmpty()) {
      // Searches from the newest request and stops at the first with this URL, whether or not it
      // can be joined. If that one is already receiving or has ended, a new request is made, even
      // if an older one is still waiting.
      for (auto it = requests_.rbegin(); it != requests_.rend(); ++it) {
        if (!((*it)->getURL() == url)) continue;
        if ((*it)->getState() == ZpFetchRequest::kRequested && !(*it)->isFinishing()) {
          request = *it;
          request->addRequester(host, requester);
          joined = true;
          ZpLog::postTrace("Found %s in fetchList, adding auditor", text.c_str());
        }
        break;
      }
    }
    if (!joined) {
      request = new ZpFetchRequest(url, target, requester, this);
      request->addRequester(host, requester);
      // Only requests in requests_ can be matched by URL when the host begins a stream, so a fetch
      // for the world's own frame belongs there.
      if (target.isEmpty() || target == "_self") {
        requests_.push_back(request);
        ZpLog::postTrace("Adding item to fetchlist '%s'.", text.c_str());
      } else {
        // Opened in a frame: nothing streams back, but the list still frees it at exit.
        served_.push_back(request);
      }
      request->ref();  // the host's, until closeStream
    }
  }
  ZpLog::postTrace("Request: '%s'", text.c_str());
  // The host was already asked for this URL by the fetch that made the request.
  if (joined) return;
  // Called without the lock, since the host may begin the stream from inside the call. After a
  // successful hand-off the request may have ended and been released, so it is not touched again.
  uint32_t status = host->fetchUrl(url, &target, request);
  if (zpFailed(status)) {
    ZpLog::postWarn(0x800004c8u, "The host refused to fetch '%s'.", text.c_str());
    // complete comes before unref: the reference meant for the host keeps the request alive while
    // its requesters hear of the failure.
    request->complete(1);
    request->unref();  // the host did not take its reference
  }
}

namespace {

// The key of a kept file: its URL without the fragment, which names a part of it.
std::string fileKey(VbString const& url) {
  std::string const& text = url.str();
  // "a.wrl#View1" and "a.wrl" both give "a.wrl". Without a "#" find returns npos, and substr then
  // takes the whole text.
  return text.substr(0, text.find('#'));
}

}  // namespace

// A host without an entry in cached_ has no world and keeps nothing; startWorld is what creates
// the entry.
void ZpFetchList::remember(ZpFetchRequest* request, std::vector<ZpHeadContainer*> const& hosts) {
  std::lock_guard<ZptMutex> guard(mutex_);
  for (ZpHeadContainer const* host : hosts) {
    auto const world = cached_.find(host);
    if (world == cached_.end()) continue;
    // The first file kept for a key stays. The reference is taken only for a new entry, so a
    // second download of the URL, or a host listed twice, leaves exactly one for forgetWorld to
    // drop.
    auto const [at, added] = world->second.try_emplace(fileKey(request->getURL()), request);
    if (added) request->ref();
  }
}

ZpFetchRequest* ZpFetchList::cachedFor(ZpHeadContainer const* host, VbString const& url) {
  std::lock_guard<ZptMutex> guard(mutex_);
  auto const world = cached_.find(host);
  if (world == cached_.end()) return nullptr;
  auto const file = world->second.find(fileKey(url));
  if (file == world->second.end()) return nullptr;
  // Taken under the lock: otherwise forgetWorld on another thread could drop the last reference
  // between the lookup and the caller's use.
  file->second->ref();
  return file->second;
}

void ZpFetchList::serveFromCache(ZpFetchRequest* cached, VbString const& url, VbString const& target,
                                 ZpFetchStream* requester) {
  // A request of its own, as for a data: URL, so that the requester hears the usual calls
  // and may withdraw; its data comes from the file kept.
  ZpFetchRequest* request = makeServedRequest(url, target, requester);
  bool ok = request->begin(cached->getMimeType()) != 0;
  int const fd = ok ? ::open(cached->getTempFileName().getString(), O_RDONLY | O_CLOEXEC) : -1;
  // fd is also -1 when begin refused and no open was tried; testing ok as well limits the warning
  // to files that could not be opened.
  if (ok && fd < 0) {
    ZpLog::postWarn(0x800004b4u, "Error open failed '%s'.", url.getString());
    ok = false;
  }
  if (fd >= 0) {
    std::vector<char> buffer(static_cast<size_t>(ZpFetchRequest::kReplayChunk));
    // Ends in one of three ways: a read of 0 is the end of the file and keeps ok true, a read
    // error makes it false, and a refused write makes it false and stops the loop. An interrupted
    // read is tried again.
    while (ok) {
      ssize_t const n = ::read(fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      ok = request->write(buffer.data(), long(n)) != 0;
    }
    ::close(fd);
  }
  request->complete(ok ? 0 : 1);
  releaseServedRequest(request);
}

void ZpFetchList::startWorld(ZpHeadContainer const* host) {
  forgetWorld(host);
  if (host == nullptr) return;
  std::lock_guard<ZptMutex> guard(mutex_);
  // Indexing creates the empty map, and its mere presence lets remember keep files for this host.
  cached_[host];
}

void ZpFetchList::forgetWorld(ZpHeadContainer const* host) {
  std::unordered_map<std::string, ZpFetchRequest*> files;
  {
    std::lock_guard<ZptMutex> guard(mutex_);
    auto const world = cached_.find(host);
    if (world == cached_.end()) return;
    // The files are moved out under the lock, so nobody finds them any more, and their references
    // are dropped after it. A request still used elsewhere, such as by serveFromCache, outlives
    // this.
    files.swap(world->second);
    cached_.erase(world);
  }
  for (auto& [url, request] : files) request->unref();
}

void ZpFetchList::openInBrowser(VbString const& url, VbString const& target, ZpHeadContainer* host) {
  // The null request tells the host that no stream of this list belongs to the URL.
  if (host) host->fetchUrl(url, &target, nullptr);
}

void ZpFetchList::abortURL(ZpHeadContainer*, VbString const& url) {
  ZpFetchRequest* found = nullptr;
  {
    std::lock_guard<ZptMutex> guard(mutex_);
    // Goes from the back, where the newest requests are. Only requests_ is searched, so requests
    // the list serves itself and links opened in other frames are not found by URL.
    for (auto it = requests_.rbegin(); it != requests_.rend(); ++it) {
      if ((*it)->getURL() == url) {
        found = *it;
        found->ref();
        break;
      }
    }
  }
  if (!found) return;
  found->complete(1);
  found->unref();
}

void ZpFetchList::abortRequest(ZpHeadContainer*, ZpFetchRequest* request) {
  {
    std::lock_guard<ZptMutex> guard(mutex_);
    // The caller's pointer may be out of date, so it is looked up before it is used, and
    // referenced under the same lock that found it.
    if (!request || !isKnown(request)) return;
    request->ref();
  }
  request->complete(1);
  request->unref();
}

// Takes the requester out of the records first, all under one lock, and ends requests afterwards,
// so the requester cannot hear of the aborts it causes. A requester recorded nowhere changes
// nothing.
void ZpFetchList::withdraw(ZpFetchStream* requester) {
  if (!requester) return;
  std::vector<std::pair<ZpFetchRequest*, int32_t>> touched;
  std::vector<ZpFetchRequest*> unwanted;
  {
    std::lock_guard<ZptMutex> guard(mutex_);
    std::vector<ZpFetchRequest*> all = requests_;
    all.insert(all.end(), served_.begin(), served_.end());
    for (ZpFetchRequest* request : all) {
      int32_t removed = request->removeRequester(requester);
      if (removed == 0) continue;
      request->ref();
      touched.emplace_back(request, removed);
      // A request with other requesters goes on for them. One that is finishing already is left to
      // the code that is ending it.
      if (request->records_.empty() && !request->isFinishing()) unwanted.push_back(request);
    }
  }
  // Nobody hears these: they have no requesters left. One another thread receives ends
  // there at its next chunk.
  for (ZpFetchRequest* request : unwanted) request->complete(1);
  // Each record held a reference, and one more was taken above. A requester recorded twice in a
  // request gives removed = 2 and so three unrefs, after the aborts have finished with the
  // pointers.
  for (auto& [request, removed] : touched) {
    for (int32_t i = 0; i < removed; ++i) request->unref();
    request->unref();
  }
}

// Finds the request by URL for a host that does not pass the request back. The oldest waiting one
// is tried first, and null means that none would begin.
ZpFetchRequest* ZpFetchList::streamBegin(VbString const& mimeType, VbString const& url) {
  VbString type = ZpMimeTypes::canonical(mimeType, url);
  // begin runs without the lock, so the search starts afresh after each refusal; this list keeps
  // it from offering the same request for ever. With two waiting requests of a URL, the second
  // gets the stream if the first refuses.
  std::vector<ZpFetchRequest*> tried;
  for (;;) {
    ZpFetchRequest* candidate = nullptr;
    {
      std::lock_guard<ZptMutex> guard(mutex_);
      for (ZpFetchRequest* request : requests_) {
        if (request->getState() == ZpFetchRequest::kRequested && !request->isFinishing() &&
            request->getURL() == url && std::find(tried.begin(), tried.end(), request) == tried.end()) {
          candidate = request;
          candidate->ref();
          break;
        }
      }
    }
    if (!candidate) return nullptr;
    tried.push_back(candidate);
    uint32_t begun = candidate->begin(type);
    // A begun request stays referenced by its host and requesters.
    candidate->unref();
    if (begun) return candidate;
  }
}

ZpFetchRequest* ZpFetchList::streamBegin(VbString const& mimeType, ZpFetchRequest* request) {
  {
    std::lock_guard<ZptMutex> guard(mutex_);
    if (!request || !isKnown(request)) return nullptr;
    request->ref();
  }
  uint32_t const begun = request->begin(ZpMimeTypes::canonical(mimeType, request->getURL()));
  request->unref();
  // The caller gets no reference of its own with the pointer; it relies on the one the host was
  // given when the URL was handed over.
  return begun ? request : nullptr;
}

// The offset is ignored, so the host must deliver the chunks in order. The answer 0 refuses the
// data, and a request that was given up or aborted gets it here once its state is no longer
// receiving.
uint32_t ZpFetchList::streamData(ZpFetchRequest* request, long, long length, void const* data) {
  if (!request || request->getState() != ZpFetchRequest::kReceiving) return 0;
  return request->write(static_cast<char const*>(data), length);
}

// Returns 1 for any request, even a failed one; 0 means only that there was none. The host's
// reference is not dropped here.
uint32_t ZpFetchList::streamEnd(ZpFetchRequest* request, uint32_t aborted) {
  if (!request) return 0;
  if (aborted || request->getState() == ZpFetchRequest::kFailed) {
    // Whoever failed the download said why; this step is for traces only.
    ZpLog::postTrace("Abort fetch: %s", request->getURL().getString());
    request->complete(1);
  } else {
    request->complete(0);
  }
  return 1;
}

uint32_t ZpFetchList::fetchDataURL(VbString const& url, VbString const& target, ZpFetchStream* requester) {
  ZpFetchRequest* request = makeServedRequest(url, target, requester);
  std::string mimeType;
  std::string payload;
  uint32_t delivered = 0;
  if (ZpDataURL::parse(url.str(), mimeType, payload) == ZpDataURL::Result::kMissingComma) {
    ZpLog::postWarn(0x800004b8u, "malformed 'data:' protocol. Missing comma");
    request->complete(1);
  } else {
    // A refused begin skips the write, and either refusal completes the request as failed.
    bool ok = request->begin(VbString(mimeType)) && request->write(payload.data(), long(payload.size()));
    // Reads as (complete && ok) ? 1 : 0, so data counts as delivered only if it was both written
    // and accepted at completion.
    delivered = request->complete(ok ? 0 : 1) && ok ? 1 : 0;
  }
  releaseServedRequest(request);
  return delivered;
}

uint32_t ZpFetchList::fetchURN(VbString const& url, VbString const& target, ZpFetchStream* requester) {
  ZpFetchRequest* request = makeServedRequest(url, target, requester);
  if (!request->begin(VbString(""))) {
    releaseServedRequest(request);
    return 0;
  }
  std::string const& text = url.str();
  bool served = false;
  // served stays false for these, so the requester hears a failure and can go on to its next URL.
  if (startsWith(text, kBuiltinUrnPrefix)) {
    // Built-in URNs name native node code, not files.
    ZpLog::postTrace("Built-in urn '%s' is not fetched", text.c_str());
  } else {
    std::string authority;
    std::string path;
    switch (ZpURN::parse(text, authority, path)) {
      case ZpURN::Form::kMalformed:
        ZpLog::postWarn(0x8000068au, "Error reading '%s', malformed urn", text.c_str());
        break;
      case ZpURN::Form::kUnknownNamespace:
        ZpLog::postLog(0x40000608u, "Unable to read '%s', unrecognized urn namespace", text.c_str());
        break;
      case ZpURN::Form::kUnsafePath:
        ZpLog::postWarn(0x8000068au, "Error reading '%s', the urn path must stay inside its folder", text.c_str());
        break;
      case ZpURN::Form::kOk: {
        char* found = ZpResource::findResource(ZpResource::kUrnFolders, authority.c_str());
        // Copied so that the resource's own string can be freed at once; null, when nothing was
        // found, becomes the empty list tested below.
        std::string folders = found ? found : "";
        ZpResource::freeString(found);
        if (folders.empty()) {
          ZpLog::postWarn(0x8000068au, "Error reading '%s', no folder serves urn authority '%s'", text.c_str(),
                          authority.c_str());
          break;
        }
        bool wrote = false;
        size_t start = 0;
        // Tries the folders in order. For "a;b", size 3, end is 1 and then 3, start becomes 2 and
        // then 4, and the loop ends. Empty entries, as in "a;;b" or after a last ";", are skipped,
        // since they would turn the path into one from the root.
        while (!served && !wrote && start <= folders.size()) {
          size_t end = folders.find(';', start);
          if (end == std::string::npos) end = folders.size();
          std::string folder = folders.substr(start, end - start);
          start = end + 1;
          if (folder.empty()) continue;
          int fd = ::open((folder + "/" + path).c_str(), O_RDONLY | O_CLOEXEC);
          if (fd < 0) continue;
          struct stat info;
          // open succeeds on a directory too, so the type is checked, on the descriptor itself so
          // that the answer is about the very file that will be read.
          if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            continue;
          }
          std::vector<char> chunk(static_cast<size_t>(kUrnChunk));
          // True from the start, so an empty file, whose first read returns 0, counts as served.
          bool taken = true;
          for (;;) {
            ssize_t n = ::read(fd, chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
              taken = n == 0;
              break;
            }
            // Set before the write, so that even a refused first chunk ends the search through the
            // folders.
            wrote = true;
            if (!request->write(chunk.data(), long(n))) {
              taken = false;
              break;
            }
          }
          ::close(fd);
          served = taken;
          // Part of this file is in the request already: another folder's copy cannot follow it.
        }
        // Not said when a file was found but broke off midway: wrote is true then, and the message
        // would be wrong.
        if (!served && !wrote)
          ZpLog::postWarn(0x8000068au, "Error reading '%s', no urn folder holds the file", text.c_str());
        break;
      }
    }
  }
  uint32_t delivered = request->complete(served ? 0 : 1);
  releaseServedRequest(request);
  return delivered;
}
