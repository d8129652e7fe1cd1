#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

#include "VbString.h"
#include "ZmPullDataSource.h"
#include "ZptMutex.h"

class ZpFetchDataSourceStream;
class ZpFetchRequest;
class ZpFetchStream;
class ZpSceneManager;

// The pull source the engine gives the media core for an AudioClip's or MovieTexture's
// url: the data comes through the fetch layer, and the players, which never read bytes
// from it, open the file it names once it says the data is available: the downloaded temp
// file, or the file itself for "file:" URLs. The media node that owns the source hears the
// fetch callbacks (it is the client of the url list).
//
// The media core calls it on its player threads; the fetch callbacks come on the host's
// thread (or the caller's for local files and "data:" URLs); the mutex guards the kept
// request, the ready flag, the file name and the type between them.
class ZpFetchDataSource : public ZmPullDataSource {
public:
  // Nothing is fetched until startFetch.
  ZpFetchDataSource(VbString const* urls, unsigned long count, ZpSceneManager* sceneManager, ZpFetchStream* client,
                    long baseURLIndex);
  // Releases the request (its temp file goes with its last reference) and stops a running
  // download.
  ~ZpFetchDataSource() override;

  ZmResult close() override;
  ZmResult connect() override { return ZM_OK; }
  ZmResult start() override { return ZM_OK; }
  ZmResult stop() override { return ZM_OK; }
  const char* getURL() override { return nullptr; }
  // The canonical MIME type of what was fetched.
  const char* getContentName() override;
  char dataAvailable() override { return ready_.load(std::memory_order_acquire) ? 1 : 0; }
  long getPosition() override { return 0; }
  ZmResult setPosition(long) override { return ZM_OK; }
  // Players open the file instead: nothing is read here.
  ZmResult read(char* buffer, long* count) override;
  const char* getLocalFileName() override;
  // The URL of the download kept.
  std::string getShownName() override;

  // The media node wants the data.
  virtual uint32_t startFetch();

  // The request being played (referenced by the source), or null.
  ZpFetchRequest* getRequest() const;

private:
  friend class ZpFetchDataSourceStream;

  // Fetch side, under the mutex: a request finished (or a local file was found).
  void keep(ZpFetchRequest* request, std::string const& fileName, bool ready);
  void release();
  // The data can be opened now: the waiting player is told.
  void markReady();
  void setMimeType(std::string const& mimeType);

  ZpFetchDataSourceStream* stream_;
  ZpFetchRequest* request_ = nullptr;
  mutable ZptMutex mutex_;
  std::atomic<bool> ready_{false};
  // Every name kept, the last the current: a player may still hold the pointer to an
  // earlier one while a new download is kept.
  std::deque<std::string> localFileNames_;
  std::string mimeType_;
  // The stream has the owner (startFetch's thread only).
  bool ownerGiven_ = false;
};
