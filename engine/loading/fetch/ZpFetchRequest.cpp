/*
 * Carries the bytes of one download from the first chunk to the last callback. Data passes through
 * write, intake, decodeAndOutput, output and store, which in turn gather it for the compression
 * test, unpack it, check the file header, and write it to the temp file and the first requester.
 * begin must come first, and failures and normal ends both go through finish, which drains the
 * same stages, converts, replays and notifies. The records and the busy_, completing_ and
 * abortPending_ flags are shared between threads under lock(), which is let go before fetchBegin,
 * fetchUpdate or fetchComplete is called on a requester.
 */
#include "ZpFetchRequest.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "ZpDecode.h"
#include "ZpFetchList.h"
#include "ZpFetchStream.h"
#include "ZpLog.h"
#include "ZpVrml1Converter.h"
#include "ZptMutex.h"

namespace {

// Requests outside any list share one lock. Never destroyed: requests may outlive statics.
ZptMutex& orphanMutex() {
  static ZptMutex* mutex = new ZptMutex();
  return *mutex;
}

bool startsWith(std::string const& text, char const* prefix) {
  // A text shorter than the prefix compares unequal, so a truncated header does not match.
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Web pages (a server's answer in place of a file) begin with a tag.
bool looksLikeMarkup(std::string const& text) {
  // Leading blanks and line ends are skipped, so "\r\n <html" counts as markup; text of blanks
  // alone gives npos and does not.
  size_t const start = text.find_first_not_of(" \t\r\n");
  return start != std::string::npos && text[start] == '<';
}

// write may take part of the data: if 60 of 100 bytes go out, the loop goes on with the 40 left.
// An interrupted call is repeated, and a result of 0 counts as failure so that the loop cannot
// spin.
bool writeAll(int fd, char const* data, long length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, size_t(length));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= long(n);
  }
  return true;
}

// Keeps a request alive for a scope: its own callbacks may drop the last outside reference.
// A request nobody references yet belongs to its caller and is left alone.
class KeepAlive {
public:
  explicit KeepAlive(ZpFetchRequest* request) : request_(request->getRefCount() > 0 ? request : nullptr) {
    if (request_) request_->ref();
  }
  // This may free the request, so a method holding a KeepAlive returns values it has in locals and
  // touches no member afterwards.
  ~KeepAlive() {
    if (request_) request_->unref();
  }
  KeepAlive(KeepAlive const&) = delete;
  KeepAlive& operator=(KeepAlive const&) = delete;

private:
  ZpFetchRequest* request_;
};

}  // namespace

ZpFetchRequest::ZpFetchRequest(VbString const& url, VbString const& target, ZpFetchStream* firstRequester)
    : ZpFetchRequest(url, target, firstRequester, nullptr) {}

// firstRequester is merely remembered here. It gets callbacks once addRequester has recorded it,
// because holdFirstRequester looks for it among the records.
ZpFetchRequest::ZpFetchRequest(VbString const& url, VbString const& target, ZpFetchStream* firstRequester,
                               ZpFetchList* list)
    : url_(url), target_(target), firstRequester_(firstRequester), list_(list) {}

// The list forgets the request before anything is torn down. fd_ is still open here if finish did
// not get to close it, and a temp file that is already gone is no cause for a warning.
ZpFetchRequest::~ZpFetchRequest() {
  if (ZpFetchList* list = getFetchList()) list->forget(this);
  if (fd_ >= 0 && ::close(fd_) != 0) ZpLog::postWarn(0x800004bcu, "Problem closing file (%s)", tempPath_.getString());
  if (!tempPath_.isEmpty() && ::unlink(tempPath_.getString()) != 0 && errno != ENOENT)
    ZpLog::postWarn(0x800004bdu, "Remove temp file failed (%s)", tempPath_.getString());
}

ZptMutex& ZpFetchRequest::lock() const {
  ZpFetchList* list = getFetchList();
  return list ? list->getMutex() : orphanMutex();
}

// The mutex belongs to the list or is the orphan one, not to the request, so the guard can still
// unlock it after the last reference has deleted this object.
void ZpFetchRequest::unref() {
  std::lock_guard<ZptMutex> guard(lock());
  ZpRefCount::unref();
}

void ZpFetchRequest::addRequester(ZpHeadContainer* host, ZpFetchStream* requester) {
  // Asked for before the lock is taken, so that the requester's own code does not run under it.
  std::string const owner = requester != nullptr ? requester->ownerText() : std::string();
  std::lock_guard<ZptMutex> guard(lock());
  records_.push_back(Record{requester, host});
  // The first text that is not empty stays; later requesters do not replace it.
  if (owner_.empty()) owner_ = owner;
  ref();
}

std::string ZpFetchRequest::getOwner() const {
  std::lock_guard<ZptMutex> guard(lock());
  return owner_;
}

// Returns a copy made under the lock, since convertVrml1 replaces the path when it succeeds.
VbString ZpFetchRequest::getTempFileName() const {
  std::lock_guard<ZptMutex> guard(lock());
  return tempPath_;
}

void ZpFetchRequest::setFailureReason(std::string const& reason) {
  std::lock_guard<ZptMutex> guard(lock());
  if (failureReason_.empty()) failureReason_ = reason;
}

std::string ZpFetchRequest::getFailureReason() const {
  std::lock_guard<ZptMutex> guard(lock());
  return failureReason_;
}

int32_t ZpFetchRequest::getRequesterCount() const {
  std::lock_guard<ZptMutex> guard(lock());
  return int32_t(records_.size());
}

// Takes no lock itself: the caller holds it, or the records could change during the search.
bool ZpFetchRequest::isRecorded(ZpFetchStream* requester) const {
  return std::any_of(records_.begin(), records_.end(),
                     [requester](Record const& record) { return record.requester == requester; });
}

bool ZpFetchRequest::hasRequesterOf(ZpHeadContainer const* host) const {
  return std::any_of(records_.begin(), records_.end(), [host](Record const& record) { return record.host == host; });
}

// The search and the hold happen under one lock, so the requester cannot be removed between them.
// The callback itself follows without the lock, and the caller must end it with fetchRelease.
ZpFetchStream* ZpFetchRequest::holdRequester(ZpFetchStream* requester) {
  std::lock_guard<ZptMutex> guard(lock());
  if (!requester || !isRecorded(requester)) return nullptr;
  requester->fetchHold();
  return requester;
}

ZpFetchStream* ZpFetchRequest::holdFirstRequester() {
  std::lock_guard<ZptMutex> guard(lock());
  if (!firstRequester_ || !isRecorded(firstRequester_)) return nullptr;
  firstRequester_->fetchHold();
  return firstRequester_;
}

// Lists each requester once, in the order of the records: records for A, B, A give A, B. The
// caller holds the lock.
std::vector<ZpFetchStream*> ZpFetchRequest::allRequesters() const {
  std::vector<ZpFetchStream*> result;
  for (Record const& record : records_) {
    if (record.requester && std::find(result.begin(), result.end(), record.requester) == result.end())
      result.push_back(record.requester);
  }
  return result;
}

// A snapshot: a requester may leave while the caller works through it, so each pointer must go
// through holdRequester before use. If the first requester has left, nothing is taken out.
std::vector<ZpFetchStream*> ZpFetchRequest::requestersAfterFirst() const {
  std::lock_guard<ZptMutex> guard(lock());
  std::vector<ZpFetchStream*> result = allRequesters();
  result.erase(std::remove(result.begin(), result.end(), firstRequester_), result.end());
  return result;
}

bool ZpFetchRequest::abortPending() const {
  std::lock_guard<ZptMutex> guard(lock());
  return abortPending_;
}

// The references that addRequester took for these records are not dropped here; the count returned
// says how many there were. It is 0 for a requester without a record and 2 for one recorded twice.
int32_t ZpFetchRequest::removeRequester(ZpFetchStream* requester) {
  auto end = std::remove_if(records_.begin(), records_.end(),
                            [requester](Record const& record) { return record.requester == requester; });
  int32_t removed = int32_t(records_.end() - end);
  records_.erase(end, records_.end());
  if (firstRequester_ == requester) firstRequester_ = nullptr;
  return removed;
}

uint32_t ZpFetchRequest::begin(VbString const& mimeType) {
  ZpFetchList* list = getFetchList();
  {
    std::lock_guard<ZptMutex> guard(lock());
    // Check and change of state share one lock, so of two threads calling begin just one goes on.
    // completing_ covers a request that is being ended before it was begun.
    if (getState() != kRequested || completing_) return 0;
    if (!list) {
      ZpLog::postError(0xc00004c4u, "No fetch list keeps the data of '%s'", url_.getString());
      return 0;
    }
    state_.store(kReceiving, std::memory_order_release);
    deliveryThread_ = ZptThread::currentId();
    // While busy_ is above 0, a finish called from inside a callback just sets abortPending_, and
    // the request is not torn down under the running method.
    ++busy_;
  }
  KeepAlive keep(this);
  mimeType_ = mimeType;
  sniffing_ = true;
  sniff_.clear();
  head_.clear();
  typeChecked_ = gzip_ = vrml1_ = false;
  stored_ = 0;

  std::string path;
  int fd = list->getTempFolder().create(path);
  uint32_t accepted = 0;
  if (fd >= 0) {
    {
      std::lock_guard<ZptMutex> guard(lock());
      // The path is published under the lock because getTempFileName may be called from other
      // threads.
      fd_ = fd;
      tempPath_ = VbString(path);
    }
    // Without a first requester the download still goes ahead, as the file can serve those who
    // join later.
    accepted = 1;
    if (ZpFetchStream* first = holdFirstRequester()) {
      accepted = first->fetchBegin(this);
      first->fetchRelease();
    }
  }
  bool pending;
  {
    std::lock_guard<ZptMutex> guard(lock());
    // Must come before finish below, which would otherwise take the request for busy and put off
    // the end.
    --busy_;
    pending = abortPending_;
  }
  if (!accepted || pending) {
    finish(1, false);
    return 0;
  }
  return 1;
}

uint32_t ZpFetchRequest::write(char const* data, long length) {
  // An empty chunk may come with a null pointer; a null pointer with a length is refused without
  // ending the request.
  if (length < 0 || (length > 0 && !data)) return 0;
  bool pending;
  {
    std::lock_guard<ZptMutex> guard(lock());
    if (getState() != kReceiving || completing_) return 0;
    if (deliveryThread_ != ZptThread::currentId()) {
      ZpLog::postError(0xc00004c5u, "Data for '%s' came on a thread that does not deliver it; refused",
                       url_.getString());
      return 0;
    }
    pending = abortPending_;
    // Not counted when an abort is waiting, because finish is then called at once and needs busy_
    // at 0.
    if (!pending) ++busy_;
  }
  KeepAlive keep(this);
  if (pending) {
    finish(1, false);
    return 0;
  }
  uint32_t result = intake(data, length);
  {
    std::lock_guard<ZptMutex> guard(lock());
    --busy_;
    pending = abortPending_;
  }
  if (!result || pending) {
    // Every failure ends the request, so that all requesters hear of it.
    finish(1, false);
    return 0;
  }
  return 1;
}

// While the request is receiving, a call from another thread marks it for abort and returns 0; the
// delivering thread then ends it.
uint32_t ZpFetchRequest::complete(uint32_t failed) { return finish(failed, false); }

// Holds data back until kSniffBytes are there, then passes on all of it. With chunks of 20 and 20
// bytes the first is kept, and the second brings the buffer to 40, which is tested and sent on
// whole.
uint32_t ZpFetchRequest::intake(char const* data, long length) {
  if (sniffing_) {
    sniff_.append(data, size_t(length));
    if (sniff_.size() < kSniffBytes) return 1;
    sniffing_ = false;
    std::string joined;
    joined.swap(sniff_);
    if (!decideCompression(joined)) return 0;
    return decodeAndOutput(joined.data(), long(joined.size()));
  }
  return decodeAndOutput(data, length);
}

bool ZpFetchRequest::decideCompression(std::string const& head) {
  // Gives -1 past the end, which equals no byte value, so a very short file needs no separate
  // test. The cast keeps bytes from 0x80 up from turning negative where char is signed.
  auto byte = [&head](size_t i) { return i < head.size() ? int(static_cast<unsigned char>(head[i])) : -1; };
  if (byte(0) == 0x1f && byte(1) == 0x8b) {
    gzip_ = true;
    decoder_ = std::make_unique<ZpDecode>();
    return true;
  }
  int second = byte(1);
  bool otherCompress = byte(0) == 0x1f && (second == 0x9d || second == 0xa0 || second == 0x9e || second == 0x1e);
  bool zip = head.size() >= 4 && head.compare(0, 4, "PK\3\4", 4) == 0;
  if (otherCompress || zip) {
    // Handing these bytes on would give the requester data it cannot read.
    ZpLog::postError(0xc00004beu, "This GZIP format not supported.");
    return false;
  }
  return true;
}

uint32_t ZpFetchRequest::decodeAndOutput(char const* data, long length) {
  if (!decoder_) return output(data, length, false);
  // An empty chunk must not reach the decoder, since flushPending uses a call with no data to mark
  // the end of the stream.
  if (length == 0) return 1;
  long result = decode(data, length);
  if (result == 0) ZpLog::postError(0xc00004bfu, "Error decoding gzip stream.");
  // Below 0 the output refused a window and said why.
  return result > 0 ? 1 : 0;
}

long ZpFetchRequest::decode(char const* data, long length) {
  auto* input = reinterpret_cast<unsigned char*>(const_cast<char*>(data));
  // A window at a time: a small stream may inflate to gigabytes.
  return decoder_->decodeThrough(input, length, int(kDecodeWindow), [this](unsigned char const* bytes, int n) {
    return output(reinterpret_cast<char const*>(bytes), n, false) != 0;
  });
}

// Collects the first kSniffBytes of decoded data in head_ to judge the header, then stores them in
// one piece; later data goes straight to store. ending forces the decision on a shorter head.
uint32_t ZpFetchRequest::output(char const* data, long length, bool ending) {
  if (!typeChecked_) {
    if (length > 0) head_.append(data, size_t(length));
    if (head_.size() < kSniffBytes && !ending) return 1;
    if (head_.empty()) return 1;
    typeChecked_ = true;
    std::string first;
    first.swap(head_);
    // Decided by the content alone, whatever the MIME type says.
    vrml1_ = startsWith(first, "#VRML V1.0");
    if (mimeType_ == "model/vrml" && !vrml1_ && !startsWith(first, "#VRML V2.0")) {
      // A server's error page for a world; anything else is a file that lacks its header.
      bool const page = looksLikeMarkup(first);
      // A link's one warning tells why it was not followed.
      if (isLink())
        setFailureReason(page ? "a web page came in its place" : "it is not a VRML file");
      else if (page)
        ZpLog::postWarn(0x800005b8u, "Assuming URL is not found '%s'.", url_.getString());
      else
        ZpLog::postWarn(0x800005b8u, "'%s' is not a VRML file: it does not begin with \"#VRML V2.0 utf8\"",
                        url_.getString());
      return 0;
    }
    return store(first.data(), long(first.size()));
  }
  if (length <= 0) return 1;
  return store(data, length);
}

uint32_t ZpFetchRequest::store(char const* data, long length) {
  ZpFetchList* list = getFetchList();
  uint64_t const limit = list ? list->getDownloadLimit() : ZpFetchList::kDefaultDownloadLimit;
  // Subtracting from the limit avoids overflow in a sum. With a limit of 100 and 90 stored, 10
  // more bytes pass and 11 are refused. Decoded bytes are counted, not those received.
  if (uint64_t(length) > limit - std::min(stored_, limit)) {
    // The temp file and the requesters would take whatever comes; a small gzip stream may
    // inflate without end.
    if (gzip_)
      ZpLog::postError(0xc00004cbu,
                       "'%s' decompresses to more than %llu bytes, the most one download may hold "
                       "(HALVORN_DOWNLOAD_LIMIT); the download was stopped",
                       url_.getString(), static_cast<unsigned long long>(limit));
    else
      ZpLog::postError(0xc00004cbu,
                       "'%s' is larger than %llu bytes, the most one download may hold (HALVORN_DOWNLOAD_LIMIT); "
                       "the download was stopped",
                       url_.getString(), static_cast<unsigned long long>(limit));
    return 0;
  }
  stored_ += uint64_t(length);
  if (!writeAll(fd_, data, length)) {
    ZpLog::postWarn(0x8000068cu, "write to local file failed, TEMP may be full.");
    return 0;
  }
  // VRML 1.0 reaches the requesters only once converted.
  if (vrml1_) return 1;
  uint32_t accepted = 1;
  if (ZpFetchStream* first = holdFirstRequester()) {
    accepted = first->fetchUpdate(data, length, this);
    first->fetchRelease();
  }
  return accepted ? 1 : 0;
}

// Empties the stages in the order the data flows, as each may feed the next. A plain 20-byte file
// waits in sniff_, moves to head_, which is also too short to judge, and is checked and stored by
// the last output call.
bool ZpFetchRequest::flushPending() {
  if (sniffing_) {
    // A file shorter than the sniffing window.
    sniffing_ = false;
    std::string joined;
    joined.swap(sniff_);
    if (!joined.empty() && (!decideCompression(joined) || !decodeAndOutput(joined.data(), long(joined.size()))))
      return false;
  }
  if (decoder_) {
    // The end of the stream may still give bytes: they belong to the file.
    long result = decode(nullptr, 0);
    // Dropped before the result is looked at, so it is gone on the failure paths too.
    decoder_.reset();
    if (result == 0) {
      ZpLog::postError(0xc00004c0u, "Error decoding stream");
      return false;
    }
    if (result < 0) return false;
  }
  if (!typeChecked_ && !head_.empty()) return output(nullptr, 0, true) != 0;
  return true;
}

// The converter gets a second temp file by name. On success that file takes the place of the
// original; on failure it is deleted and tempPath_ still names the original, which the destructor
// removes.
bool ZpFetchRequest::convertVrml1() {
  ZpFetchList* list = getFetchList();
  std::string converted;
  int fd = list ? list->getTempFolder().create(converted) : -1;
  auto result = ZpVrml1Converter::Result::Failed;
  if (fd >= 0) {
    ::close(fd);
    result = ZpVrml1Converter::convert(list->getConverterLibrary(), tempPath_.getString(), converted.c_str());
    if (result == ZpVrml1Converter::Result::Converted) {
      ::unlink(tempPath_.getString());
      std::lock_guard<ZptMutex> guard(lock());
      tempPath_ = VbString(converted);
    } else {
      ::unlink(converted.c_str());
    }
  }
  // A missing library is no fault of the file: say what the user can do about it.
  if (result == ZpVrml1Converter::Result::NotInstalled)
    ZpLog::postWarn(0x80000609u, "VRML 1.0 worlds need the converter library, which is not installed");
  else if (result == ZpVrml1Converter::Result::Failed)
    ZpLog::postWarn(0x80000609u, "VRML1 to VRML2 conversion failed %s.", url_.getString());
  ZpLog::postLog(0x400004c3u, "Warning: Found VRML1.0 file '%s', convert with vrml1tovrml2", url_.getString());
  return result == ZpVrml1Converter::Result::Converted;
}

// Gives requesters that joined later their fetchBegin and then the whole file. For VRML 1.0 the
// first requester is served here as well, because store held its data back. One refusal fails the
// request for everybody, while a requester that has left is passed over.
bool ZpFetchRequest::replay() {
  std::vector<ZpFetchStream*> late = requestersAfterFirst();
  if (late.empty() && !vrml1_) return true;
  for (ZpFetchStream* requester : late) {
    if (ZpFetchStream* held = holdRequester(requester)) {
      uint32_t accepted = held->fetchBegin(this);
      held->fetchRelease();
      if (!accepted || abortPending()) return false;
    }
  }
  int fd = ::open(tempPath_.getString(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ZpLog::postWarn(0x800004b4u, "Error open failed '%s'.", url_.getString());
    return false;
  }
  std::vector<char> buffer(static_cast<size_t>(kReplayChunk));
  bool ok = true;
  while (ok) {
    // Reads up to kReplayChunk bytes at a time: 600000 bytes come as 256000, 256000 and 88000 when
    // each read fills the buffer, and then 0 ends the loop.
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ZpLog::postWarn(0x800004b4u, "Error open failed '%s'.", url_.getString());
      ok = false;
      break;
    }
    if (n == 0) break;
    auto deliver = [&](ZpFetchStream* held) {
      if (!held) return;
      // The others still get this chunk after a refusal; the outer loop then stops.
      if (!held->fetchUpdate(buffer.data(), long(n), this)) ok = false;
      held->fetchRelease();
    };
    if (vrml1_) deliver(holdFirstRequester());
    for (ZpFetchStream* requester : late) deliver(holdRequester(requester));
    if (abortPending()) ok = false;
  }
  ::close(fd);
  return ok;
}

// The single way to end a request. A result of 0 means that it failed, was already ending, or was
// only marked for abort. fromAnyThread lifts the thread check, but a busy request is put off all
// the same.
uint32_t ZpFetchRequest::finish(uint32_t failedIn, bool fromAnyThread) {
  bool failed = failedIn != 0;
  {
    std::lock_guard<ZptMutex> guard(lock());
    if (completing_) return 0;
    ZptThreadId self = ZptThread::currentId();
    bool otherThread = getState() == kReceiving && deliveryThread_ != self && !fromAnyThread;
    if (otherThread || busy_ > 0) {
      // Inside the request's own callbacks, or another thread delivers it: that thread
      // ends it when the callback returns or at the next chunk.
      abortPending_ = true;
      return 0;
    }
    // Stays set for good, so a second call returns at the top and the requesters are not told
    // twice.
    completing_ = true;
    deliveryThread_ = self;
    failed = failed || abortPending_;
    ++busy_;
  }
  KeepAlive keep(this);
  if (!failed && !flushPending()) failed = true;
  decoder_.reset();
  if (fd_ >= 0) {
    int fd = fd_;
    // Cleared before the close, so the destructor does not close a number that may by then belong
    // to another file.
    fd_ = -1;
    // Some file systems report a failed write only at close, so an error here means the data may
    // be incomplete.
    if (::close(fd) != 0) {
      ZpLog::postError(0xc00004c1u, "Error closing file '%s'", tempPath_.getString());
      failed = true;
    }
  }
  // Conversion comes before the replay, which reads whatever file tempPath_ names.
  if (!failed && vrml1_ && !convertVrml1()) failed = true;
  if (!failed && !replay()) failed = true;

  std::vector<ZpFetchStream*> everyone;
  std::vector<ZpHeadContainer*> hosts;
  {
    std::lock_guard<ZptMutex> guard(lock());
    // Set before the callbacks, so a requester that asks for the state in fetchComplete sees the
    // final one.
    state_.store(failed ? kFailed : kComplete, std::memory_order_release);
    everyone = allRequesters();
    for (Record const& record : records_)
      if (record.host != nullptr) hosts.push_back(record.host);
  }
  // The world that fetched it reads it again from its file.
  if (ZpFetchList* const list = getFetchList(); list != nullptr && !failed && !vrml1_ && keptForWorld_ && target_.isEmpty())
    list->remember(this, hosts);
  // Each requester hears the end once, including any that got no fetchBegin because the request
  // failed earlier. One that leaves during another's callback is skipped.
  for (ZpFetchStream* requester : everyone) {
    if (ZpFetchStream* held = holdRequester(requester)) {
      held->fetchComplete(failed ? 1u : 0u, this);
      held->fetchRelease();
    }
  }
  size_t drops;
  {
    std::lock_guard<ZptMutex> guard(lock());
    // Counts records, not requesters: A, B, A means two fetchComplete calls but three references
    // to drop. Records removed earlier are not among them.
    drops = records_.size();
    records_.clear();
    firstRequester_ = nullptr;
    --busy_;
  }
  // Outside the block above, as unref takes the lock itself. If the request was referenced on
  // entry, keep holds it through this loop.
  for (size_t i = 0; i < drops; ++i) unref();
  return failed ? 0 : 1;
}
