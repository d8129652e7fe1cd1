/*
 * Plays both ends of a download for tests, with log and file helpers beside it. A request reaches
 * FakeHost::fetchUrl(), the test takes it, and HostDownload feeds it through ZpStreamReceiver in
 * the order open, write, end, close, while RecordingStream notes what the requester hears.
 * TestContext answers for the scene manager through one global pointer, so one can be active at a
 * time. The recorders guard their lists with a mutex and hand out copies, so a test can read them
 * while other threads add.
 */
#include "FetchTestSupport.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ZpFetchRequest.h"
#include "ZpStreamReceiver.h"
#include "ZpStatus.h"

namespace fetchtest {

// ---- LogCapture

LogCapture::LogCapture() : log_("fetchtest", &LogCapture::receive, this) { ZpLog::theLog.store(&log_); }

// Leaves no log installed, even if another one was there before the capture.
LogCapture::~LogCapture() { ZpLog::theLog.store(nullptr); }

void LogCapture::receive(void* self, ZpLevel level, char const* text) {
  auto* capture = static_cast<LogCapture*>(self);
  std::lock_guard<std::mutex> guard(capture->mutex_);
  capture->lines_.emplace_back(level, text ? text : "");
}

bool LogCapture::contains(std::string_view text) const { return count(text) > 0; }

bool LogCapture::contains(ZpLevel level, std::string_view text) const {
  std::lock_guard<std::mutex> guard(mutex_);
  for (auto const& [lineLevel, line] : lines_)
    if (lineLevel == level && line.find(text) != std::string::npos) return true;
  return false;
}

// Counts lines, not occurrences: a line holding text twice adds 1. An empty text matches every
// line.
int32_t LogCapture::count(std::string_view text) const {
  std::lock_guard<std::mutex> guard(mutex_);
  int32_t n = 0;
  for (auto const& line : lines_)
    if (line.second.find(text) != std::string::npos) ++n;
  return n;
}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard<std::mutex> guard(mutex_);
  std::vector<std::string> result;
  for (auto const& line : lines_) result.push_back(line.second);
  return result;
}

// ---- RecordingStream

uint32_t RecordingStream::fetchBegin(ZpFetchRequest* request) {
  std::lock_guard<std::mutex> guard(mutex_);
  events_.push_back("begin");
  if (request) mimeType_ = request->getMimeType().str();
  return beginAnswer;
}

uint32_t RecordingStream::fetchUpdate(void const* data, long length, ZpFetchRequest*) {
  bool refuse;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    events_.push_back("update");
    data_.append(static_cast<char const*>(data), size_t(length));
    chunks_.push_back(length);
    // The chunk is recorded even when it is refused. With refuseAfterBytes 10 and chunks of 6, the
    // first answers 1 and the second, at 12 bytes, answers 0; a limit of 0 refuses from the first
    // chunk.
    refuse = refuseAfterBytes >= 0 && long(data_.size()) >= refuseAfterBytes;
  }
  // Called with the mutex free, as the hook may read data() or events(), which lock it again and
  // would deadlock.
  if (onUpdate) onUpdate();
  return refuse ? 0 : 1;
}

uint32_t RecordingStream::fetchComplete(uint32_t failed, ZpFetchRequest* request) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    events_.push_back(failed ? "complete:1" : "complete:0");
    if (request) tempFile_ = request->getTempFileName().str();
  }
  if (onComplete) onComplete(failed, request);
  return completeAnswer;
}

uint32_t RecordingStream::fetchMultiFailed() {
  std::lock_guard<std::mutex> guard(mutex_);
  events_.push_back("multiFailed");
  return multiFailedAnswer;
}

std::vector<std::string> RecordingStream::events() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return events_;
}

std::string RecordingStream::data() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return data_;
}

std::vector<long> RecordingStream::chunkSizes() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return chunks_;
}

bool RecordingStream::completed() const { return completions() > 0; }

// Counts both kinds of ending; the prefix test takes complete:0 and complete:1 alike. More than 1
// means the stream was told of its end more than once.
int32_t RecordingStream::completions() const {
  std::lock_guard<std::mutex> guard(mutex_);
  int32_t n = 0;
  for (auto const& event : events_)
    if (event.rfind("complete", 0) == 0 || event == "multiFailed") ++n;
  return n;
}

std::string RecordingStream::tempFileAtComplete() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return tempFile_;
}

std::string RecordingStream::mimeTypeAtBegin() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return mimeType_;
}

// ---- FakeHost

uint32_t FakeHost::getParameter(int32_t, void*) { return ZP_FAILURE; }

uint32_t FakeHost::setStatusText(VbString const&) { return ZP_SUCCESS; }

uint32_t FakeHost::fetchUrl(VbString const& url, VbString const* target, ZpFetchRequest* request) {
  std::lock_guard<std::mutex> guard(mutex_);
  // A refused fetch is not recorded, so take() and fetchCount() do not see it.
  if (refuse) return ZP_FAILURE;
  all_.push_back(Fetch{url.str(), target ? target->str() : std::string(), target != nullptr, request});
  return ZP_SUCCESS;
}

std::vector<FakeHost::Fetch> FakeHost::fetches() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return all_;
}

size_t FakeHost::fetchCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return all_.size();
}

FakeHost::Fetch FakeHost::take() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (taken_ >= all_.size()) return Fetch{"", "", false, nullptr};
  return all_[taken_++];
}

// ---- HostDownload

HostDownload::HostDownload(ZpStreamReceiver& streams, FakeHost::Fetch const& fetch)
    : streams_(streams), request_(fetch.request) {
  record_.url = VbString(fetch.url);
  record_.request = fetch.request;
}

bool HostDownload::open(std::string const& mimeType) {
  return zpSucceeded(streams_.openStream(VbString(mimeType), &record_, 0, nullptr));
}

int32_t HostDownload::write(std::string_view bytes) {
  int32_t written = streams_.writeStream(&record_, offset_, int32_t(bytes.size()), bytes.data());
  // Moves on by what was accepted, not by what was offered; a refusal leaves the offset where it
  // was.
  if (written > 0) offset_ += written;
  return written;
}

// Cuts 600000 bytes by 256000 into 256000, 256000 and 88000. Empty data writes nothing and
// succeeds. chunkSize must be above 0, or the loop would not advance.
bool HostDownload::writeAll(std::string_view bytes, size_t chunkSize) {
  for (size_t at = 0; at < bytes.size(); at += chunkSize) {
    if (write(bytes.substr(at, chunkSize)) < 0) return false;
  }
  return true;
}

// The first call decides; later ones do nothing. The destructor does not close the stream, so the
// user of the class must call this. If a successful end is refused, closeStream gets status 2
// instead.
void HostDownload::finish(int32_t status) {
  if (closed_) return;
  closed_ = true;
  if (zpFailed(streams_.endStream(&record_, status))) status = 2;
  streams_.closeStream(&record_, status, request_);
}

void serve(ZpStreamReceiver& streams, FakeHost::Fetch const& fetch, std::string_view bytes,
           std::string const& mimeType, size_t chunkSize) {
  HostDownload download(streams, fetch);
  if (!download.open(mimeType)) {
    download.finish(2);
    return;
  }
  download.finish(download.writeAll(bytes, chunkSize) ? 0 : 2);
}

void serveFailure(ZpStreamReceiver& streams, FakeHost::Fetch const& fetch) {
  HostDownload download(streams, fetch);
  download.finish(2);
}

// ---- TestContext

namespace {
TestContext* g_context = nullptr;
}

TestContext::TestContext(ZpHeadContainer* host, ZpFetchList* list, std::string base)
    : host_(host), list_(list), base_(std::move(base)) {
  g_context = this;
  ZpFetchContext::setResolver(&TestContext::resolve);
}

TestContext::~TestContext() {
  ZpFetchContext::setResolver(nullptr);
  g_context = nullptr;
}

ZpFetchContext* TestContext::resolve(ZpSceneManager* sceneManager) {
  // The scene manager pointer is really the context's own address, so it is only compared here; a
  // pointer that differs gets null.
  return reinterpret_cast<ZpSceneManager*>(g_context) == sceneManager ? g_context : nullptr;
}

// Answers 1 only when the base was added. Empty and # URLs are appended to out, the other two
// cases replace it. With base "base/", "a.wrl" becomes "base/a.wrl"; the base must bring its own
// slash, and a colon anywhere counts as absolute.
uint32_t TestContext::expandURL(VbString const& url, VbString& out, int32_t) const {
  if (url.isEmpty() || url[0] == '#') {
    out += url;
    return 0;
  }
  if (url.str().find(':') != std::string::npos) {
    out = url;
    return 0;
  }
  out = VbString(base_ + url.str());
  return 1;
}

// ---- files

TempDir::TempDir() {
  std::string pattern = "/tmp/fetchtest-XXXXXX";
  // mkdtemp replaces the X's in the string itself. On failure path_ stays empty, and the
  // destructor then removes nothing.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
  if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
}

std::string TempDir::write(std::string const& name, std::string_view bytes) const {
  std::string file = path_ + "/" + name;
  std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  return file;
}

bool fileExists(std::string const& path) {
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

std::string readFile(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Names come in the order readdir gives, not sorted; a folder that cannot be opened gives an empty
// list.
std::vector<std::string> listFolder(std::string const& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  return names;
}

std::string world(std::string_view body) { return "#VRML V2.0 utf8\n" + std::string(body); }

}  // namespace fetchtest
