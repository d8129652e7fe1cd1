#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "VbString.h"
#include "ZpFetchContext.h"
#include "ZpFetchStream.h"
#include "ZpHeadContainer.h"
#include "ZpHostStreamRecord.h"
#include "ZpLog.h"

class ZpFetchList;
class ZpFetchRequest;
class ZpStreamReceiver;

namespace fetchtest {

// Every log line (level and text) while it lives; safe from any thread.
class LogCapture {
public:
  LogCapture();
  ~LogCapture();
  LogCapture(LogCapture const&) = delete;
  LogCapture& operator=(LogCapture const&) = delete;

  bool contains(std::string_view text) const;
  bool contains(ZpLevel level, std::string_view text) const;
  int32_t count(std::string_view text) const;
  std::vector<std::string> lines() const;

private:
  static void receive(void* self, ZpLevel level, char const* text);

  mutable std::mutex mutex_;
  std::vector<std::pair<ZpLevel, std::string>> lines_;
  ZpLog log_;
};

// A requester that writes down what it hears and answers as told. Safe from any thread.
class RecordingStream : public ZpFetchStream {
public:
  uint32_t fetchBegin(ZpFetchRequest* request) override;
  uint32_t fetchUpdate(void const* data, long length, ZpFetchRequest* request) override;
  uint32_t fetchComplete(uint32_t failed, ZpFetchRequest* request) override;
  uint32_t fetchMultiFailed() override;

  // Events in order: "begin", "update", "complete:0", "complete:1", "multiFailed".
  std::vector<std::string> events() const;
  std::string data() const;
  std::vector<long> chunkSizes() const;
  bool completed() const;  // heard fetchComplete or fetchMultiFailed
  int32_t completions() const;
  // Temp file and type as seen during fetchComplete.
  std::string tempFileAtComplete() const;
  std::string mimeTypeAtBegin() const;

  uint32_t beginAnswer = 1;
  uint32_t completeAnswer = 1;
  uint32_t multiFailedAnswer = 1;
  // fetchUpdate refuses once this many bytes have arrived (-1: never).
  long refuseAfterBytes = -1;
  // Runs inside fetchComplete (after recording), e.g. to release something.
  std::function<void(uint32_t failed, ZpFetchRequest* request)> onComplete;
  std::function<void()> onUpdate;

private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
  std::string data_;
  std::vector<long> chunks_;
  std::string tempFile_;
  std::string mimeType_;
};

// A host that writes down fetchUrl calls; the test plays the host's thread and serves them
// through a scene's stream operations.
class FakeHost : public ZpHeadContainer {
public:
  struct Fetch {
    std::string url;
    std::string target;
    bool hadTarget;
    ZpFetchRequest* request;
  };

  ZptThread* createThread(ZptThreadProc, void*, int, int, int) override { return nullptr; }
  uint32_t getParameter(int32_t, void*) override;
  uint32_t setStatusText(VbString const&) override;
  uint32_t fetchUrl(VbString const& url, VbString const* target, ZpFetchRequest* request) override;
  ZpLanguage* createJavaLanguage(VbString const*, ZpSceneManager*, ZpScript*) override { return nullptr; }
  void fireObserver(uintptr_t, void*, void*, uintptr_t, uint32_t) override {}
  void notifyObserver(uintptr_t, void*, uintptr_t) override {}

  // fetchUrl answers failure while set.
  bool refuse = false;

  std::vector<Fetch> fetches() const;
  size_t fetchCount() const;
  // Takes the oldest fetch not yet taken.
  Fetch take();

private:
  mutable std::mutex mutex_;
  std::vector<Fetch> all_;
  size_t taken_ = 0;
};

// One host download played step by step, as a host would.
class HostDownload {
public:
  HostDownload(ZpStreamReceiver& streams, FakeHost::Fetch const& fetch);
  // openStream; true when a request took the stream.
  bool open(std::string const& mimeType = "");
  // writeStream of one chunk; the length, or -1.
  int32_t write(std::string_view bytes);
  // Whole data in chunks of chunkSize; false when writeStream refused one.
  bool writeAll(std::string_view bytes, size_t chunkSize = 256000);
  // endStream and closeStream with status 0 (success) or 2.
  void finish(int32_t status);
  ZpHostStreamRecord& record() { return record_; }

private:
  ZpStreamReceiver& streams_;
  ZpHostStreamRecord record_;
  ZpFetchRequest* request_;
  int32_t offset_ = 0;
  bool closed_ = false;
};

// Serves a fetch completely: open, chunks, end, close. status 2 for a failed download
// (no data: only end and close).
void serve(ZpStreamReceiver& streams, FakeHost::Fetch const& fetch, std::string_view bytes,
           std::string const& mimeType = "", size_t chunkSize = 256000);
void serveFailure(ZpStreamReceiver& streams, FakeHost::Fetch const& fetch);

// A scene manager stand-in: expands relative URLs against a base folder and gives the
// host and the fetch list. Installs the resolver while it lives.
class TestContext : public ZpFetchContext {
public:
  TestContext(ZpHeadContainer* host, ZpFetchList* list, std::string base = "http://example.test/");
  ~TestContext();
  TestContext(TestContext const&) = delete;
  TestContext& operator=(TestContext const&) = delete;

  ZpSceneManager* sceneManager() { return reinterpret_cast<ZpSceneManager*>(this); }

  uint32_t expandURL(VbString const& url, VbString& out, int32_t baseIndex) const override;
  ZpHeadContainer* getContainer() const override { return host_; }
  // The list given, else the application's.
  ZpFetchList* getFetchList() const override { return list_ ? list_ : ZpFetchContext::getFetchList(); }

private:
  static ZpFetchContext* resolve(ZpSceneManager* sceneManager);

  ZpHeadContainer* host_;
  ZpFetchList* list_;
  std::string base_;
};

// A fresh private folder with helpers for files; removed with everything in it.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(TempDir const&) = delete;
  TempDir& operator=(TempDir const&) = delete;

  std::string const& path() const { return path_; }
  std::string write(std::string const& name, std::string_view bytes) const;

private:
  std::string path_;
};

bool fileExists(std::string const& path);
std::string readFile(std::string const& path);
// Regular files in folder (names only).
std::vector<std::string> listFolder(std::string const& folder);
std::string world(std::string_view body = "Shape {}\n");

}  // namespace fetchtest
