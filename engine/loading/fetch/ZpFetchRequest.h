#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VbString.h"
#include "ZpRefCount.h"
#include "ZptThread.h"

class ZpDecode;
class ZpFetchList;
class ZpFetchStream;
class ZpHeadContainer;
class ZptMutex;

// One download: the data goes to a private temp file (gunzipped on the way), reaches the
// first requester as it arrives, and is replayed from the file to requesters that joined
// later. Reference counted: each requester record and the host (from fetchUrl to
// closeStream) hold one; the temp file goes with the last reference.
//
// Threads: the thread that takes a request out of the requested state (the host's thread
// for host downloads, the caller's for data: and urn:) does all its work and makes all its
// callbacks. Other threads may abort it: a request that is receiving then ends on its own
// thread at the next chunk or at its end.
class ZpFetchRequest : public ZpRefCount {
public:
  enum State : uint32_t { kRequested = 0, kReceiving = 1, kFailed = 2, kComplete = 3 };
  static constexpr size_t kSniffBytes = 32;
  static constexpr long kReplayChunk = 256000;
  // Decoded bytes are handed on in pieces of at most this size.
  static constexpr long kDecodeWindow = 65536;

  // A request outside any fetch list: it carries a URL and can be referenced, but it
  // cannot be begun (it has no temp folder) until a list adopts it (ZpFetchList::add).
  ZpFetchRequest(VbString const& url, VbString const& target, ZpFetchStream* firstRequester);
  ZpFetchRequest(VbString const& url, VbString const& target, ZpFetchStream* firstRequester, ZpFetchList* list);
  ~ZpFetchRequest() override;

  // Under the list's lock: the list hands out pointers it finds in its array, so a request
  // must not die between the search and the reference taken.
  void unref() override;

  // Opens the temp file and tells the first requester; only from the requested state.
  // 1 when the request is receiving; 0 when it was refused or failed (then completed).
  virtual uint32_t begin(VbString const& mimeType);
  // One chunk. 1 taken; 0 refused: the request has then failed and is completed.
  virtual uint32_t write(char const* data, long length);
  // Ends the request: flushes, converts VRML 1.0, replays to later requesters, tells every
  // requester, drops the records. Runs once; later calls do nothing. 1 when it completed
  // successfully now.
  virtual uint32_t complete(uint32_t failed);

  // Adds a record and a reference.
  void addRequester(ZpHeadContainer* host, ZpFetchStream* requester);
  // Whose download this is, for a host's warnings about it (ZpLogOwner): the first
  // requester's ZpFetchStream::ownerText.
  std::string getOwner() const;

  VbString const& getURL() const { return url_; }
  VbString const& getTarget() const { return target_; }
  // The canonical type the request was begun with. The first requester may change it in
  // its fetchBegin (on the delivering thread).
  VbString const& getMimeType() const { return mimeType_; }
  void setMimeType(VbString const& mimeType) { mimeType_ = mimeType; }
  // The file holding the data; valid until the last reference goes. Empty before begin.
  VbString getTempFileName() const;
  // The world's own file: released once built, never kept among the world's files.
  void keepNotForWorld() { keptForWorld_ = false; }
  uint32_t getState() const { return state_.load(std::memory_order_acquire); }
  bool isVrml1() const { return vrml1_; }
  // Why the download failed, in a user's words ("no such file"), for whoever reports it
  // once for several URLs (a link); empty when nobody said. The first reason given stays.
  void setFailureReason(std::string const& reason);
  std::string getFailureReason() const;
  // A link the world follows: the host opens it rather than handing its data to a node.
  bool isLink() const { return !target_.isEmpty(); }
  bool isGzip() const { return gzip_; }
  int32_t getRequesterCount() const;
  ZpFetchList* getFetchList() const { return list_.load(std::memory_order_acquire); }

private:
  friend class ZpFetchList;
  struct Record {
    ZpFetchStream* requester;
    ZpHeadContainer* host;
  };

  ZptMutex& lock() const;
  bool isRecorded(ZpFetchStream* requester) const;
  // Under the lock: a requester of that host still wants the data.
  bool hasRequesterOf(ZpHeadContainer const* host) const;
  // The requester, held for a callback (fetchHold), or null when it has left the request.
  ZpFetchStream* holdRequester(ZpFetchStream* requester);
  ZpFetchStream* holdFirstRequester();
  std::vector<ZpFetchStream*> requestersAfterFirst() const;
  std::vector<ZpFetchStream*> allRequesters() const;
  bool abortPending() const;

  uint32_t finish(uint32_t failed, bool fromAnyThread);
  uint32_t intake(char const* data, long length);
  bool decideCompression(std::string const& head);
  uint32_t decodeAndOutput(char const* data, long length);
  // Through the decoder to output; ZpDecode::decodeThrough's result.
  long decode(char const* data, long length);
  uint32_t output(char const* data, long length, bool ending);
  uint32_t store(char const* data, long length);
  bool flushPending();
  bool convertVrml1();
  bool replay();

  // Called by the list under its lock.
  int32_t removeRequester(ZpFetchStream* requester);
  bool isFinishing() const { return completing_; }

  VbString tempPath_;
  VbString url_;
  VbString mimeType_;
  VbString target_;
  std::atomic<uint32_t> state_{kRequested};
  std::vector<Record> records_;
  std::string owner_;
  ZpFetchStream* firstRequester_;
  int fd_ = -1;
  bool sniffing_ = false;
  std::string sniff_;
  bool typeChecked_ = false;
  bool gzip_ = false;
  bool vrml1_ = false;
  bool keptForWorld_ = true;
  std::unique_ptr<ZpDecode> decoder_;
  // Bytes stored so far (after decoding), held to the list's download limit.
  uint64_t stored_ = 0;

  // Output held until the header has been seen (a gzip stream may decode a few bytes first).
  std::string head_;
  std::atomic<ZpFetchList*> list_;
  // Under the lock.
  std::string failureReason_;
  // Under the lock: who works on the request and whether it is ending.
  ZptThreadId deliveryThread_ = 0;
  int32_t busy_ = 0;
  bool completing_ = false;
  bool abortPending_ = false;
};
