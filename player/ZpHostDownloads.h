#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "VbString.h"

class ZpFetchRequest;
class ZpHostLoop;
class ZpStreamReceiver;

// A document the headless host serves from memory instead of a server (tests).
struct ZpHostDocument {
  std::string bytes;
  // What the server reports; empty: no type (the engine guesses from the URL).
  std::string mimeType;
  // The server answers an error: no data, the download ends failed.
  bool fails = false;
  // Bytes per writeStream (at most the scene's chunk size).
  size_t chunkSize = 256000;
  // Loop turns the host lets pass before each step (open, every chunk, end).
  int32_t delayTurns = 0;
  // Each step waits for advance() instead.
  bool manual = false;
};

// The headless host's downloads: documents from an in-memory table, local paths and
// "file:" URLs read in chunks of the scene's chunk size, all delivered on the loop's thread
// through the scene's stream operations. http and https are not served yet.
class ZpHostDownloads {
public:
  explicit ZpHostDownloads(ZpHostLoop& loop);
  ~ZpHostDownloads();
  ZpHostDownloads(ZpHostDownloads const&) = delete;
  ZpHostDownloads& operator=(ZpHostDownloads const&) = delete;

  // Where downloads are streamed; without it fetch refuses every download.
  void setReceiver(ZpStreamReceiver* receiver);
  // The scene has gone: the downloads still in flight end here, unheard (a trace each),
  // whatever their server does later, and the receiver is let go. Loop thread.
  void dropAll();
  // Replaces any document of the same URL (compared exactly; a URL with a fragment is served
  // the document of the URL without it when it has none of its own).
  void addDocument(std::string const& url, ZpHostDocument document);
  void removeDocument(std::string const& url);
  // Off: only the in-memory table is served, and every other URL fails as a missing file
  // does (a fuzzed world must not read the machine's files). On by default.
  void setServesLocalFiles(bool serves) { servesLocalFiles_.store(serves); }

  // The container's fetchUrl: any thread; the work is posted to the loop. A target opens
  // a link (remembered, nothing streams back). 0xe0000000 when the download cannot be made.
  uint32_t fetch(VbString const& url, VbString const* target, ZpFetchRequest* request);

  // Lets a manual download of url take steps more steps; false when none of that URL is
  // waiting or running. Any thread.
  bool advance(std::string const& url, int32_t steps = 1);
  // Downloads posted and not yet ended.
  int32_t getActiveCount() const;
  // Links opened in a frame and mail links, in order.
  std::vector<std::string> getOpenedLinks() const;

private:
  struct Download;

  bool isDropped(Download const& download) const;
  void step(std::shared_ptr<Download> download);
  void finish(Download& download, int32_t status);
  void serve(std::shared_ptr<Download> download);
  void serveLocal(std::shared_ptr<Download> const& download, std::string const& path);
  // Reads the next block of a local file into the scene and posts the read of the one after.
  void readLocal(std::shared_ptr<Download> download, std::string const& path);
  // Ends a download that cannot be served as one that was opened and failed, as a file
  // that cannot be read does: the host has said why.
  void refuse(Download& download);
  void openLink(std::string const& url, std::string const& target, ZpFetchRequest* request);
  ZpStreamReceiver* receiver() const;

  ZpHostLoop& loop_;
  mutable std::mutex mutex_;
  ZpStreamReceiver* receiver_ = nullptr;
  std::map<std::string, ZpHostDocument> documents_;
  // Manual downloads, by URL, with the steps they may still take.
  std::multimap<std::string, std::shared_ptr<Download>> manual_;
  std::vector<std::string> links_;
  // Downloads posted and not yet ended, oldest first.
  std::vector<std::shared_ptr<Download>> live_;
  int32_t active_ = 0;
  std::atomic<bool> servesLocalFiles_{true};
};
