/*
 * Tests how the headless host delivers downloads, from local files and from a table of prepared
 * documents. A fetch goes from the fetch list to the host, whose downloads report through the
 * stream receiver back to the list and on to a Recorder. Delivery takes place on the host's loop,
 * so a test starts fetches, runs the loop and then compares the recorded events. Some refusals
 * come back before the loop runs. The log is captured as well, since the wording of a warning is
 * part of what is tested.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VbString.h"
#include "ZpFetchList.h"
#include "ZpFetchRequest.h"
#include "ZpFetchStream.h"
#include "ZpHeadlessContainer.h"
#include "ZpLog.h"
#include "ZpStreamReceiver.h"
#include "ZpStatus.h"

namespace {

// Limit for the threaded test's wait, so that a lost completion fails it instead of hanging it.
constexpr uint32_t kSafetyMs = 10000;
using Events = std::vector<std::string>;

// A world text of exactly size bytes, or the header line alone for 0. The loop may overshoot and
// the text is then cut, even inside the header: world(10) is "#VRML V2.0".
std::string world(size_t size = 0) {
  std::string text = "#VRML V2.0 utf8\n";
  while (text.size() < size) text += "Transform { children [ Shape {} ] }\n";
  if (size) text.resize(size);
  return text;
}

// Lines logged while it lives.
class Log {
public:
  // Publishes itself as the process-wide log in the constructor's body, when the mutex and the
  // list of lines already exist. The destructor takes it down before they go.
  Log() : log_("hosttest", &Log::receive, this) { ZpLog::theLog.store(&log_); }
  ~Log() { ZpLog::theLog.store(nullptr); }
  bool contains(std::string const& text) const {
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto const& line : lines_)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

private:
  // A plain function for the log's callback; the object comes back through the self pointer. The
  // lock is needed because a test may fetch from a second thread.
  static void receive(void* self, ZpLevel, char const* text) {
    auto* log = static_cast<Log*>(self);
    std::lock_guard<std::mutex> guard(log->mutex_);
    log->lines_.push_back(text);
  }
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  // Declared last, so it is destroyed before the mutex and the lines its callback uses.
  ZpLog log_;
};

// Notes each callback as a word and gathers the bytes and chunk lengths, so a test can compare
// both the order and the content. The accessors return copies made under the lock, because a fetch
// may report from another thread than the one that reads.
class Recorder : public ZpFetchStream {
public:
  uint32_t fetchBegin(ZpFetchRequest* request) override {
    std::lock_guard<std::mutex> guard(mutex_);
    events_.push_back("begin");
    mimeType_ = request->getMimeType().str();
    return 1;
  }
  uint32_t fetchUpdate(void const* data, long length, ZpFetchRequest*) override {
    std::lock_guard<std::mutex> guard(mutex_);
    events_.push_back("update");
    data_.append(static_cast<char const*>(data), size_t(length));
    chunks_.push_back(length);
    return 1;
  }
  uint32_t fetchComplete(uint32_t failed, ZpFetchRequest*) override {
    std::lock_guard<std::mutex> guard(mutex_);
    // Any non-zero failure is recorded as "complete:1".
    events_.push_back(failed ? "complete:1" : "complete:0");
    done_ = true;
    return 1;
  }
  Events events() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return events_;
  }
  std::string data() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return data_;
  }
  std::vector<long> chunks() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return chunks_;
  }
  std::string mimeType() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return mimeType_;
  }
  bool done() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return done_;
  }

private:
  mutable std::mutex mutex_;
  Events events_;
  std::string data_;
  std::vector<long> chunks_;
  std::string mimeType_;
  bool done_ = false;
};

class HeadlessDownloadsTest : public testing::Test {
protected:
  // The order of these members matters. The log comes first, so it is destroyed last and hears the
  // others to their end; the list precedes the receiver that holds its address; the host is
  // destroyed first.
  Log log;
  std::string dir;
  ZpFetchList list;
  ZpStreamReceiver streams{&list};
  ZpHeadlessContainer host;

  void SetUp() override {
    std::string pattern = "/tmp/hostfetch-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern holds the folder's real name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    // Without a receiver the host refuses downloads, so this must precede the first fetch.
    host.getDownloads().setReceiver(&streams);
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  std::string writeFile(std::string const& name, std::string const& bytes) {
    std::string path = dir + "/" + name;
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // An empty target streams the document to the recorder; a named one such as "_blank" makes the
  // fetch a link to open.
  void fetch(std::string const& url, Recorder& recorder, std::string const& target = "") {
    list.fetch(VbString(url), VbString(target), &host, &recorder);
  }
};

TEST_F(HeadlessDownloadsTest, LocalFilesAreReadInChunksOfTheScenesSize) {
  std::string const text = world(600000);
  std::string const path = writeFile("my world.wrl", text);
  std::string const escaped = dir + "/my%20world.wrl";
  // Four spellings of one file: the plain path keeps its space, while the address forms write it
  // as %20.
  for (std::string const& url : {path, "file://" + escaped, "file:" + escaped, "file://localhost" + escaped}) {
    Recorder recorder;
    fetch(url, recorder);
    EXPECT_TRUE(recorder.events().empty()) << url;  // delivered on the loop, not in fetchUrl
    host.getLoop().runUntilIdle();
    // 600000 bytes are two full chunks of 256000 and a rest of 88000.
    EXPECT_EQ(recorder.chunks(), (std::vector<long>{256000, 256000, 88000})) << url;
    EXPECT_EQ(recorder.data(), text) << url;
    EXPECT_EQ(recorder.events().back(), "complete:0") << url;
    EXPECT_EQ(recorder.mimeType(), "model/vrml") << url;
  }
  // Neither the host nor the list may keep a finished request.
  EXPECT_EQ(host.getDownloads().getActiveCount(), 0);
  EXPECT_EQ(list.getRequestCount(), 0);
}

TEST_F(HeadlessDownloadsTest, LocalFilesThatCannotBeReadFailSayingWhy) {
  writeFile("locked.wrl", world());
  ::mkdir((dir + "/folder.wrl").c_str(), 0700);
  ::chmod((dir + "/locked.wrl").c_str(), 0);
  bool const canReadAnyway = ::access((dir + "/locked.wrl").c_str(), R_OK) == 0;  // root
  struct Case {
    std::string url;
    std::string message;
  } const cases[] = {
      {"file://" + dir + "/absent.wrl", "cannot open '" + dir + "/absent.wrl': no such file"},
      {dir + "/folder.wrl", "'" + dir + "/folder.wrl' is a folder"},
      {"file://" + dir + "/locked.wrl", "cannot open '" + dir + "/locked.wrl': permission denied"},
  };
  for (Case const& c : cases) {
    // A user who can read the file despite its mode, such as root, would not see this refusal.
    if (canReadAnyway && c.url.ends_with("locked.wrl")) continue;
    Recorder recorder;
    fetch(c.url, recorder);
    host.getLoop().runUntilIdle();
    // An unreadable local file still begins before it fails, while a table document marked as
    // failing gives the completion alone.
    EXPECT_EQ(recorder.events(), (Events{"begin", "complete:1"})) << c.url;
    EXPECT_TRUE(log.contains(c.message)) << c.message;
  }
}

TEST_F(HeadlessDownloadsTest, WithoutLocalFilesOnlyTheTableIsServed) {
  std::string const path = writeFile("here.wrl", world(100));
  ZpHostDocument document;
  document.bytes = world(10);
  // The table can serve a file address too, and goes on doing so when local files are switched
  // off.
  host.getDownloads().addDocument("file:///table.wrl", document);
  host.getDownloads().setServesLocalFiles(false);
  // The first two name a file that exists, so their refusal comes from the setting and not from a
  // missing file.
  for (std::string const& url : {path, "file://" + path, std::string("file:/dev/zero")}) {
    Recorder recorder;
    fetch(url, recorder);
    host.getLoop().runUntilIdle();
    // Refused as a file that cannot be read is, with the one warning that says why.
    EXPECT_EQ(recorder.events(), (Events{"begin", "complete:1"})) << url;
    EXPECT_TRUE(log.contains("Halvorn Player: cannot download '" + url + "'")) << url;
    // The general network warning must not be added to the specific one.
    EXPECT_FALSE(log.contains("Assuming network error or URL is not found '" + url + "'.")) << url;
  }
  Recorder table;
  fetch("file:///table.wrl", table);
  host.getLoop().runUntilIdle();
  EXPECT_EQ(table.data(), world(10));
  EXPECT_EQ(table.events().back(), "complete:0");
}

TEST_F(HeadlessDownloadsTest, DocumentsFromTheTable) {
  // An HTML page given in answer to a world's address counts as not found: it begins, but its
  // bytes are not passed on.
  ZpHostDocument page;
  page.bytes = "<html>gone</html>";
  page.mimeType = "text/html";
  host.getDownloads().addDocument("http://example.test/missing.wrl", page);
  ZpHostDocument sound;
  sound.bytes = std::string(10000, '\x55');
  sound.mimeType = "audio/x-wav";
  sound.chunkSize = 3000;
  host.getDownloads().addDocument("http://example.test/beep.wav", sound);
  ZpHostDocument broken;
  broken.fails = true;
  host.getDownloads().addDocument("http://example.test/broken.wrl", broken);

  Recorder missing, beep, failing, fragment;
  fetch("http://example.test/missing.wrl", missing);
  fetch("http://example.test/beep.wav", beep);
  fetch("http://example.test/broken.wrl", failing);
  // The part after # takes no part in the lookup, so this gets the bytes stored for beep.wav.
  fetch("http://example.test/beep.wav#start", fragment);
  host.getLoop().runUntilIdle();
  EXPECT_EQ(fragment.data(), sound.bytes);
  EXPECT_EQ(missing.events(), (Events{"begin", "complete:1"}));
  EXPECT_TRUE(log.contains("Assuming URL is not found 'http://example.test/missing.wrl'."));
  // The stored type audio/x-wav reaches the stream as audio/wav.
  EXPECT_EQ(beep.mimeType(), "audio/wav");
  // 10000 bytes in chunks of 3000 make three full chunks and one of 1000.
  EXPECT_EQ(beep.chunks(), (std::vector<long>{3000, 3000, 3000, 1000}));
  EXPECT_EQ(failing.events(), Events{"complete:1"});
  EXPECT_TRUE(log.contains("Assuming network error or URL is not found 'http://example.test/broken.wrl'."));
}

TEST_F(HeadlessDownloadsTest, DelaysAreCountedInLoopTurns) {
  for (int32_t turns : {0, 3}) {
    ZpHostDocument document;
    document.bytes = world(100);
    document.delayTurns = turns;
    std::string const url = "http://example.test/slow" + std::to_string(turns) + ".wrl";
    host.getDownloads().addDocument(url, document);
    Recorder recorder;
    fetch(url, recorder);
    // A task posted now runs after the host's first step, or before it when delayed.
    Events seen;
    host.getLoop().post([&] { seen = recorder.events(); });
    host.getLoop().runUntilIdle();
    // With no delay the probe sees "begin" alone, which shows that opening and the first data are
    // separate steps on the loop. With 3 turns it sees nothing yet.
    EXPECT_EQ(seen, turns == 0 ? Events{"begin"} : Events{}) << turns;
    EXPECT_EQ(recorder.events(), (Events{"begin", "update", "complete:0"})) << turns;
  }
}

TEST_F(HeadlessDownloadsTest, ManualDownloadsStepWhenTold) {
  ZpHostDocument document;
  document.bytes = world(3000);
  document.chunkSize = 1000;
  document.manual = true;
  host.getDownloads().addDocument("http://example.test/manual.wrl", document);
  Recorder recorder;
  fetch("http://example.test/manual.wrl", recorder);
  host.getLoop().runUntilIdle();
  // A manual download that waits to be told does not keep the loop busy, so runUntilIdle() returns
  // with nothing delivered.
  EXPECT_TRUE(recorder.events().empty());

  EXPECT_TRUE(host.getDownloads().advance("http://example.test/manual.wrl"));  // open
  host.getLoop().runUntilIdle();
  EXPECT_EQ(recorder.events(), Events{"begin"});
  // The first advance spent its one step on opening; these two steps bring 2000 of the 3000 bytes,
  // and the download stays active.
  EXPECT_TRUE(host.getDownloads().advance("http://example.test/manual.wrl", 2));  // two chunks
  host.getLoop().runUntilIdle();
  EXPECT_EQ(recorder.chunks(), (std::vector<long>{1000, 1000}));
  EXPECT_EQ(host.getDownloads().getActiveCount(), 1);
  // More steps than are left may be asked for: one chunk and the completion remain.
  EXPECT_TRUE(host.getDownloads().advance("http://example.test/manual.wrl", 10));
  host.getLoop().runUntilIdle();
  EXPECT_EQ(recorder.events().back(), "complete:0");
  EXPECT_EQ(recorder.data(), world(3000));
  // The download has ended, so there is nothing under this address to advance.
  EXPECT_FALSE(host.getDownloads().advance("http://example.test/manual.wrl"));
  EXPECT_EQ(host.getDownloads().getActiveCount(), 0);
}

// When the scene goes, what is still in flight ends unheard and without a word, whatever
// its server does afterwards; the host lets go of its requests.
TEST_F(HeadlessDownloadsTest, DroppedDownloadsEndUnheardWhateverTheirServersDoLater) {
  // Used for two addresses, so that one download is dropped before it opens and the other halfway
  // through.
  ZpHostDocument parked;
  parked.bytes = world(3000);
  parked.chunkSize = 1000;
  parked.manual = true;
  ZpHostDocument slow;
  slow.bytes = world(2000);
  slow.delayTurns = 3;
  host.getDownloads().addDocument("http://example.test/parked.wrl", parked);
  host.getDownloads().addDocument("http://example.test/midway.wrl", parked);
  host.getDownloads().addDocument("http://example.test/slow.wrl", slow);
  std::string const path = writeFile("local.wrl", world(100));
  Recorder waiting, midway, slowly, locally;
  fetch("http://example.test/parked.wrl", waiting);
  fetch("http://example.test/midway.wrl", midway);
  // Two steps are the opening and the first chunk, hence "begin" and one "update" below.
  ASSERT_TRUE(host.getDownloads().advance("http://example.test/midway.wrl", 2));
  host.getLoop().runUntilIdle();
  ASSERT_EQ(midway.events(), (Events{"begin", "update"}));
  // Started after the loop has run, so this one and the local file are still undelivered when
  // everything is dropped.
  fetch("http://example.test/slow.wrl", slowly);
  fetch(path, locally);
  ASSERT_EQ(host.getDownloads().getActiveCount(), 4);

  host.getDownloads().dropAll();
  EXPECT_EQ(host.getDownloads().getActiveCount(), 0);
  EXPECT_FALSE(host.getDownloads().advance("http://example.test/parked.wrl", 10));
  EXPECT_FALSE(host.getDownloads().advance("http://example.test/midway.wrl", 10));
  // Steps queued before the drop get their chance to run here; they must not reach the recorders.
  host.getLoop().runUntilIdle();
  EXPECT_TRUE(waiting.events().empty());
  EXPECT_EQ(midway.events(), (Events{"begin", "update"}));
  EXPECT_TRUE(slowly.events().empty());
  EXPECT_TRUE(locally.events().empty());
  EXPECT_FALSE(log.contains("no scene")) << "a dropped download is no error";
  // The list was given the addresses of these local recorders, so they are withdrawn before they
  // go out of scope.
  for (Recorder* requester : {&waiting, &midway, &slowly, &locally}) list.withdraw(requester);
  EXPECT_EQ(list.getRequestCount(), 0);
}

TEST_F(HeadlessDownloadsTest, HttpIsRefusedForNow) {
  Recorder recorder;
  fetch("https://example.test/w.wrl", recorder);
  // The loop has not been run: this refusal arrives during the fetch itself.
  EXPECT_EQ(recorder.events(), Events{"complete:1"});
  EXPECT_TRUE(log.contains("http and https downloads are not available yet; 'https://example.test/w.wrl' refused"));
}

TEST_F(HeadlessDownloadsTest, WithoutAStreamTargetDownloadsAreRefused) {
  host.getDownloads().setReceiver(nullptr);
  // Asked directly, the host reports the refusal as its return value; through the list, below, it
  // becomes a failed completion.
  EXPECT_EQ(host.fetchUrl(VbString("file:/tmp/none.wrl"), nullptr, nullptr), ZP_FAILURE);
  Recorder recorder;
  fetch("file:/tmp/none.wrl", recorder);
  EXPECT_EQ(recorder.events(), Events{"complete:1"});
}

TEST_F(HeadlessDownloadsTest, LinksOpenInFramesAndSendNothingBack) {
  Recorder recorder;
  fetch("http://example.test/page.html", recorder, "_blank");
  // No recorder is passed here, so the two events expected below belong to the other two calls.
  list.openInBrowser(VbString("http://example.test/help.html"), VbString("target=newwindow"), &host);
  list.fetch(VbString("mailto:someone@example.test"), VbString(""), &host, &recorder);
  host.getLoop().runUntilIdle();
  EXPECT_EQ(host.getDownloads().getOpenedLinks(),
            (std::vector<std::string>{"http://example.test/page.html", "http://example.test/help.html",
                                      "mailto:someone@example.test"}));
  // The mail link has no request and fails at once; the frame's link ends on the loop,
  // without data.
  EXPECT_EQ(recorder.events(), (Events{"complete:1", "complete:0"}));
}

TEST_F(HeadlessDownloadsTest, FetchesFromAnotherThreadAreDeliveredOnTheLoop) {
  // Forty fetches share four documents, ten to each. Fetch 5 asks for w1, whose 5001 bytes come as
  // seven chunks of 700 and one of 101.
  constexpr int kFetches = 40;
  for (int i = 0; i < 4; ++i) {
    ZpHostDocument document;
    document.bytes = world(5000 + size_t(i));
    document.chunkSize = 700;
    document.delayTurns = i;
    host.getDownloads().addDocument("http://example.test/w" + std::to_string(i) + ".wrl", document);
  }
  // Made at full size before the worker starts, because the fetches hold on to the recorders'
  // addresses.
  std::vector<Recorder> recorders(kFetches);
  std::atomic<int> started{0};
  std::thread worker([&] {
    for (int i = 0; i < kFetches; ++i) {
      fetch("http://example.test/w" + std::to_string(i % 4) + ".wrl", recorders[size_t(i)]);
      started.fetch_add(1);
    }
  });
  bool all = host.getLoop().runUntil(
      [&] {
        // Counted after each fetch returns, so the wait does not end while the worker is still
        // inside its last call.
        if (started.load() < kFetches) return false;
        for (Recorder const& recorder : recorders)
          if (!recorder.done()) return false;
        return true;
      },
      kSafetyMs);
  // Joined before the result is checked, as the worker uses this function's locals by reference.
  worker.join();
  EXPECT_TRUE(all);
  for (int i = 0; i < kFetches; ++i) {
    // The four texts differ in length by one byte each, so data that reached the wrong recorder
    // would show.
    EXPECT_EQ(recorders[size_t(i)].data(), world(5000 + size_t(i % 4))) << i;
    EXPECT_EQ(recorders[size_t(i)].events().back(), "complete:0") << i;
  }
}

}  // namespace
