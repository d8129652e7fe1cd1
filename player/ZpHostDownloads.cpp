#include "ZpHostDownloads.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "ZpFetchRequest.h"
#include "ZpHostLoop.h"
#include "ZpHostStreamRecord.h"
#include "ZpLog.h"
#include "ZpLogOwner.h"
#include "ZpStreamReceiver.h"
#include "ZpStatus.h"

namespace {

bool startsWith(std::string const& text, char const* prefix) { return text.rfind(prefix, 0) == 0; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" becomes the byte it names; everything else stays.
std::string unescape(std::string const& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The file a local URL names: file:///a/b, file://localhost/a/b and file:/a/b all name /a/b;
// a fragment is cut off.
std::string localPath(std::string const& url) {
  std::string path = unescape(url);
  size_t hash = path.find('#');
  if (hash != std::string::npos) path.resize(hash);
  if (!startsWith(path, "file:")) return path;
  path.erase(0, 5);
  if (!startsWith(path, "//")) return path;
  path.erase(0, 2);
  if (startsWith(path, "/")) return path;
  if (startsWith(path, "localhost/")) return path.substr(9);
  return "//" + path;  // another machine's file: not served here
}

// Why a local file could not be opened, in the words a user expects.
char const* openFailure(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return "no such file";
    case EACCES:
    case EPERM: return "permission denied";
    default: return std::strerror(error);
  }
}

bool exists(std::string const& path) {
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

}  // namespace

struct ZpHostDownloads::Download {
  std::string url;
  ZpHostStreamRecord record;
  ZpFetchRequest* request = nullptr;
  std::optional<ZpHostDocument> document;
  enum class Phase { Open, Write, End } phase = Phase::Open;
  size_t offset = 0;
  int32_t waitTurns = 0;
  // Manual downloads: steps granted by advance, and whether it waits for one.
  int32_t allowed = 0;
  bool parked = false;
  // Ended by dropAll: nothing more reaches the scene.
  bool dropped = false;
  // A local file being read, a block a turn of the loop; closed with the download.
  int file = -1;
  uint64_t fileOffset = 0;

  ~Download() {
    if (file >= 0) ::close(file);
  }
};

ZpHostDownloads::ZpHostDownloads(ZpHostLoop& loop) : loop_(loop) {}

ZpHostDownloads::~ZpHostDownloads() = default;

void ZpHostDownloads::setReceiver(ZpStreamReceiver* receiver) {
  std::lock_guard<std::mutex> guard(mutex_);
  receiver_ = receiver;
}

ZpStreamReceiver* ZpHostDownloads::receiver() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return receiver_;
}

void ZpHostDownloads::dropAll() {
  std::vector<std::shared_ptr<Download>> dropped;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    receiver_ = nullptr;
    dropped.swap(live_);
    manual_.clear();
    active_ -= static_cast<int32_t>(dropped.size());
    for (std::shared_ptr<Download> const& download : dropped) download->dropped = true;
  }
  for (std::shared_ptr<Download> const& download : dropped) {
    ZpLog::postTrace("Headless host: the download of '%s' ended with its scene", download->url.c_str());
    // The host's reference, which closeStream would have released.
    ZpFetchRequest* const request = download->request != nullptr ? download->request : download->record.request;
    if (request != nullptr) request->unref();
  }
}

bool ZpHostDownloads::isDropped(Download const& download) const {
  std::lock_guard<std::mutex> guard(mutex_);
  return download.dropped;
}

void ZpHostDownloads::addDocument(std::string const& url, ZpHostDocument document) {
  std::lock_guard<std::mutex> guard(mutex_);
  documents_[url] = std::move(document);
}

void ZpHostDownloads::removeDocument(std::string const& url) {
  std::lock_guard<std::mutex> guard(mutex_);
  documents_.erase(url);
}

int32_t ZpHostDownloads::getActiveCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return active_;
}

std::vector<std::string> ZpHostDownloads::getOpenedLinks() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return links_;
}

uint32_t ZpHostDownloads::fetch(VbString const& url, VbString const* target, ZpFetchRequest* request) {
  std::string const text = url.str();
  if (target && !target->isEmpty()) {
    loop_.post([this, text, frame = target->str(), request] { openLink(text, frame, request); });
    return ZP_SUCCESS;
  }
  auto download = std::make_shared<Download>();
  download->url = text;
  download->record.url = url;
  download->record.request = request;
  download->request = request;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!receiver_) {
      ZpLog::postError(0xc00006d3u, "Halvorn Player: no scene takes downloads; '%s' refused", text.c_str());
      return ZP_FAILURE;
    }
    // A server never sees the fragment ("lib.wrl#Proto" is lib.wrl).
    auto found = documents_.find(text);
    if (found == documents_.end()) found = documents_.find(text.substr(0, text.find('#')));
    if (found != documents_.end()) {
      download->document = found->second;
      download->waitTurns = found->second.delayTurns;
      if (found->second.manual) manual_.emplace(text, download);
    } else if (startsWith(text, "http:") || startsWith(text, "https:")) {
      ZpLog::postError(0xc00006d3u, "Halvorn Player: http and https downloads are not available yet; '%s' refused",
                       text.c_str());
      return ZP_FAILURE;
    }
    ++active_;
    live_.push_back(download);
  }
  loop_.post([this, download] { serve(download); });
  return ZP_SUCCESS;
}

void ZpHostDownloads::openLink(std::string const& url, std::string const& target, ZpFetchRequest* request) {
  ZpLog::postTrace("Halvorn Player: opening '%s' in '%s'", url.c_str(), target.c_str());
  {
    std::lock_guard<std::mutex> guard(mutex_);
    links_.push_back(url);
  }
  // Nothing streams back for a link: the request ends at once, without data.
  if (request) {
    if (ZpStreamReceiver* to = receiver()) {
      ZpHostStreamRecord record;
      record.url = VbString(url);
      record.request = request;
      to->closeStream(&record, 0, request);
    }
  }
}

void ZpHostDownloads::serve(std::shared_ptr<Download> download) {
  if (isDropped(*download)) return;
  if (download->document) {
    step(download);
    return;
  }
  std::string const& url = download->url;
  if (startsWith(url, "mailto:")) {
    openLink(url, "", nullptr);
    finish(*download, 2);
    return;
  }
  std::string const path = localPath(url);
  if (servesLocalFiles_.load() && (startsWith(url, "file:") || exists(path))) {
    // A relative local path is known to the scene by its full path.
    if (!startsWith(url, "file:") && url.find(':') == std::string::npos && !startsWith(url, "/")) {
      char folder[PATH_MAX];
      if (::getcwd(folder, sizeof folder)) download->record.url = VbString(std::string(folder) + "/" + url);
    }
    serveLocal(download, path);
    return;
  }
  ZpLog::postWarn(0x800006d1u, "Halvorn Player: cannot download '%s'", url.c_str());
  refuse(*download);
}

void ZpHostDownloads::refuse(Download& download) {
  // The scene would otherwise guess at a network error of its own.
  if (ZpStreamReceiver* to = receiver()) to->openStream(VbString(""), &download.record, 0, nullptr);
  finish(download, 2);
}

void ZpHostDownloads::serveLocal(std::shared_ptr<Download> const& download, std::string const& path) {
  ZpStreamReceiver* to = receiver();
  if (!to) {
    finish(*download, 2);
    return;
  }
  // What is wrong with the file is told as the warning of the node that wanted it.
  std::string const owner = download->request != nullptr ? download->request->getOwner() : std::string();
  ZpLogOwner const saying(owner);
  bool failed = false;
  // Opened without waiting, so that a FIFO or a device is refused at once instead of holding
  // the player until something writes to it; only regular files are read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info;
  if (fd < 0) {
    ZpLog::postWarn(0x800006d1u, "cannot open '%s': %s", path.c_str(), openFailure(errno));
    failed = true;
  } else if (::fstat(fd, &info) == 0 && !S_ISREG(info.st_mode)) {
    // A folder opens, but reading it fails.
    if (S_ISDIR(info.st_mode))
      ZpLog::postWarn(0x800006d1u, "'%s' is a folder", path.c_str());
    else
      ZpLog::postWarn(0x800006d1u, "'%s' is not a regular file", path.c_str());
    ::close(fd);
    fd = -1;
    failed = true;
  } else {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  if (zpFailed(to->openStream(VbString(""), &download->record, 0, nullptr))) {
    if (fd >= 0) ::close(fd);
    finish(*download, 2);
    return;
  }
  if (failed) {
    finish(*download, 2);
    return;
  }
  download->file = fd;
  readLocal(download, path);
}

void ZpHostDownloads::readLocal(std::shared_ptr<Download> download, std::string const& path) {
  if (isDropped(*download)) return;
  ZpStreamReceiver* to = receiver();
  if (!to) {
    finish(*download, 2);
    return;
  }
  // One block a turn: the loop paints and tells the load's progress between blocks.
  std::vector<char> buffer(static_cast<size_t>(std::max<int32_t>(1, to->getChunkSize(&download->record))));
  ssize_t n = 0;
  do {
    n = ::read(download->file, buffer.data(), buffer.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    // The download ends as failed; nothing further down says why.
    ZpLog::postWarn(0x800006d1u, "cannot read '%s': %s", path.c_str(), std::strerror(errno));
    finish(*download, 2);
    return;
  }
  if (n == 0) {
    finish(*download, 0);
    return;
  }
  if (to->writeStream(&download->record, int32_t(uint32_t(download->fileOffset)), int32_t(n), buffer.data()) < 0) {
    finish(*download, 2);
    return;
  }
  download->fileOffset += uint64_t(n);
  loop_.post([this, download, path] { readLocal(download, path); });
}

void ZpHostDownloads::step(std::shared_ptr<Download> download) {
  if (isDropped(*download)) return;
  if (download->waitTurns > 0) {
    --download->waitTurns;
    loop_.post([this, download] { step(download); });
    return;
  }
  ZpHostDocument const& document = *download->document;
  if (document.manual) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (download->allowed == 0) {
      download->parked = true;  // advance() posts the next step
      return;
    }
    --download->allowed;
  }
  ZpStreamReceiver* to = receiver();
  if (!to) {
    finish(*download, 2);
    return;
  }
  switch (download->phase) {
    case Download::Phase::Open:
      if (document.fails || zpFailed(to->openStream(VbString(document.mimeType), &download->record, 0, nullptr))) {
        finish(*download, 2);
        return;
      }
      download->phase = document.bytes.empty() ? Download::Phase::End : Download::Phase::Write;
      break;
    case Download::Phase::Write: {
      size_t const limit = size_t(std::max<int32_t>(1, to->getChunkSize(&download->record)));
      size_t const size = std::min({std::max<size_t>(1, document.chunkSize), limit, document.bytes.size() - download->offset});
      if (to->writeStream(&download->record, int32_t(download->offset), int32_t(size),
                          document.bytes.data() + download->offset) < 0) {
        finish(*download, 2);
        return;
      }
      download->offset += size;
      if (download->offset >= document.bytes.size()) download->phase = Download::Phase::End;
      break;
    }
    case Download::Phase::End:
      finish(*download, 0);
      return;
  }
  download->waitTurns = document.delayTurns;
  loop_.post([this, download] { step(download); });
}

bool ZpHostDownloads::advance(std::string const& url, int32_t steps) {
  std::shared_ptr<Download> parked;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    auto found = manual_.find(url);  // the oldest download of that URL
    if (found == manual_.end()) return false;
    std::shared_ptr<Download> const& download = found->second;
    download->allowed += std::max(0, steps);
    if (download->parked && download->allowed > 0) {
      download->parked = false;
      parked = download;
    }
  }
  if (parked) loop_.post([this, parked] { step(parked); });
  return true;
}

void ZpHostDownloads::finish(Download& download, int32_t status) {
  if (isDropped(download)) return;
  if (ZpStreamReceiver* to = receiver()) {
    // The scene's endStream fails for a download that delivered nothing; close as failed then.
    if (zpFailed(to->endStream(&download.record, status))) status = 2;
    // A download the scene asked for carries its request; the world's own stream got one
    // from openStream, and the host's reference on it must be released all the same.
    ZpFetchRequest* const request = download.request != nullptr ? download.request : download.record.request;
    to->closeStream(&download.record, status, request);
  } else {
    ZpLog::postError(0xc00006d3u, "Halvorn Player: no scene to end the download of '%s'", download.url.c_str());
  }
  std::lock_guard<std::mutex> guard(mutex_);
  for (auto it = manual_.begin(); it != manual_.end(); ++it) {
    if (it->second.get() == &download) {
      manual_.erase(it);
      break;
    }
  }
  auto const live = std::find_if(live_.begin(), live_.end(),
                                 [&](std::shared_ptr<Download> const& each) { return each.get() == &download; });
  if (live != live_.end()) live_.erase(live);
  --active_;
}
