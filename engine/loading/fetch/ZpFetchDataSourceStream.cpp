/*
 * Walks the url list for a data source, serving "file:" URLs straight from disk and leaving the
 * others to the base class's download. Either way the source gets the type, the request and the
 * file name, and the client then accepts or refuses. gate_ guards source_, which detach clears
 * when the source goes away, so source_ is tested again after client callbacks. Where both locks
 * are needed, gate_ is taken before the source's mutex_.
 */
#include "ZpFetchDataSourceStream.h"

#include <cctype>
#include <string>

#include "ZpFetchContext.h"
#include "ZpFetchDataSource.h"
#include "ZpFetchRequest.h"
#include "ZpMimeTypes.h"

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// True for "C:" or "C|" at index at, followed by "/" or the end; "C:x" does not count.
bool isDriveLetter(std::string const& path, size_t at) {
  return path.size() > at + 1 && std::isalpha(static_cast<unsigned char>(path[at])) &&
         (path[at + 1] == '|' || path[at + 1] == ':') && (path.size() == at + 2 || path[at + 2] == '/');
}

}  // namespace

ZpFetchDataSourceStream::ZpFetchDataSourceStream(ZpFetchDataSource* source, VbString const* urls,
                                                 unsigned long count, ZpSceneManager* sceneManager,
                                                 ZpFetchStream* client, long baseURLIndex)
    : ZpFetchMultiStream(sceneManager, client, urls, count, nullptr, baseURLIndex), source_(source) {}

// Waits for a callback holding the gate on another thread. The gate is recursive, so a client may
// also destroy the source from inside a callback made under it.
void ZpFetchDataSourceStream::detach() {
  std::lock_guard<std::recursive_mutex> lock(gate_);
  source_ = nullptr;
}

std::string ZpFetchDataSourceStream::localPathOf(VbString const& url) {
  std::string const& text = url.str();
  if (text.compare(0, 5, "file:") != 0) return std::string();
  std::string rest = text.substr(5);
  // Cut before the escapes are decoded, so "%23" can still put a "#" in a file name.
  size_t const hash = rest.find('#');
  if (hash != std::string::npos) rest.erase(hash);
  if (rest.compare(0, 2, "//") == 0) {
    rest.erase(0, 2);
    // Erases 9 characters, not 10: the slash that begins the path stays.
    if (rest.compare(0, 10, "localhost/") == 0) rest.erase(0, 9);
    // Anything else before the path names another machine: not a local file.
    if (!rest.empty() && rest[0] != '/' && !isDriveLetter(rest, 0)) return std::string();
  }
  if (isDriveLetter(rest, 1) && rest[0] == '/') rest.erase(0, 1);
  if (isDriveLetter(rest, 0)) rest[1] = ':';
  std::string path;
  path.reserve(rest.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    int const high = rest[i] == '%' && i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
    int const low = high >= 0 ? hexValue(rest[i + 2]) : -1;
    if (low >= 0) {
      path += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

uint32_t ZpFetchDataSourceStream::fetchBegin(ZpFetchRequest* request) {
  {
    std::lock_guard<std::recursive_mutex> lock(gate_);
    if (source_ != nullptr && request != nullptr) source_->setMimeType(request->getMimeType().str());
  }
  return ZpFetchMultiStream::fetchBegin(request);
}

uint32_t ZpFetchDataSourceStream::fetchComplete(uint32_t failed, ZpFetchRequest* request) {
  // A missing request counts as a failure, since there is no file to keep.
  if (failed || request == nullptr) return ZpFetchMultiStream::fetchComplete(1, request);
  {
    std::lock_guard<std::recursive_mutex> lock(gate_);
    if (source_ != nullptr) {
      // Kept and marked ready before the client hears of completion, so the file can be opened
      // from its callback.
      source_->keep(request, request->getTempFileName().str(), true);
      source_->markReady();
    }
  }
  uint32_t const accepted = ZpFetchMultiStream::fetchComplete(0, request);
  if (!accepted) {
    // The next URL of the list is tried: this file is not the one played.
    std::lock_guard<std::recursive_mutex> lock(gate_);
    if (source_ != nullptr) source_->release();
  }
  return accepted;
}

void ZpFetchDataSourceStream::fetchNextURL() {
  for (;;) {
    long const next = getCurrentIndex() + 1;
    if (next < 0 || next >= getURLCount() || isStopping()) break;
    VbString const& url = getURL(int32_t(next));
    VbString expanded;
    ZpFetchContext* const context = getContext();
    if (context) context->expandURL(url, expanded, int32_t(getBaseURLIndex()));
    // expandURL may leave its output untouched, and there may be no context at all; the URL is
    // then used as written.
    if (expanded.isEmpty()) expanded = url;
    if (context && !context->mayFetch(expanded, int32_t(getBaseURLIndex()))) {
      // Refused, and said why: the next URL is tried.
      passURL();
      continue;
    }
    VbString const mimeType = ZpMimeTypes::guessFromURL(expanded);
    // Only "file:" URLs are served here, and GIF images go through the base class even when local.
    if (expanded.str().compare(0, 5, "file:") != 0 || mimeType == "image/gif") break;
    Local const served = serveLocally(expanded, mimeType);
    if (served == Local::Taken) return;
    if (served == Local::NotLocal) break;
    // The client refused the file and said why: fetching it again would only repeat that.
    passURL();
  }
  ZpFetchMultiStream::fetchNextURL();
}

ZpFetchDataSourceStream::Local ZpFetchDataSourceStream::serveLocally(VbString const& url, VbString const& mimeType) {
  std::string const path = localPathOf(url);
  if (path.empty()) return Local::NotLocal;
  // Held through the client's callbacks below, so a detach from another thread waits until they
  // are done.
  std::lock_guard<std::recursive_mutex> lock(gate_);
  if (source_ == nullptr) return Local::NotLocal;
  if (tellMissingFile(url, source_->getOwner())) return Local::Refused;
  // Outside the fetch list: it carries the URL and the type to the client, no data.
  auto* request = new ZpFetchRequest(url, VbString(""), nullptr);
  // This reference keeps the request alive through the callbacks, even if the source releases its
  // own meanwhile.
  request->ref();
  request->setMimeType(mimeType);
  source_->setMimeType(mimeType.str());
  // Not ready yet: players are told only after the client's fetchBegin has accepted the type.
  source_->keep(request, path, false);
  ZpFetchStream* const client = getClient();
  bool taken = client != nullptr && client->fetchBegin(request);
  if (taken) {
    // The client may let go of the source in its callbacks (detach clears source_).
    if (source_ != nullptr) source_->markReady();
    taken = client->fetchComplete(0, request) != 0;
  }
  // A refusal from either callback takes the file back from the source, and Refused sends
  // fetchNextURL on to the next URL.
  if (!taken && source_ != nullptr) source_->release();
  request->unref();
  return taken ? Local::Taken : Local::Refused;
}
