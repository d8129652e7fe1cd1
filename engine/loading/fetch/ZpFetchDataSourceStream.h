#pragma once

#include <cstdint>
#include <mutex>

#include "ZpFetchMultiStream.h"

class ZpFetchDataSource;

// The download behind a ZpFetchDataSource: a multi-URL fetch whose client is the media
// node, which also keeps the source's request, ready flag, file name and type up to
// date. "file:" URLs are served from the file itself, without a download.
//
// Reference counted like every multi-stream; the source detaches itself before it lets go
// of its reference, so a callback that another thread is making never reaches a source
// that is gone.
class ZpFetchDataSourceStream : public ZpFetchMultiStream {
public:
  ZpFetchDataSourceStream(ZpFetchDataSource* source, VbString const* urls, unsigned long count,
                          ZpSceneManager* sceneManager, ZpFetchStream* client, long baseURLIndex);

  // The source is going: waits for a callback that is using it, then forgets it.
  void detach();

  uint32_t fetchBegin(ZpFetchRequest* request) override;
  uint32_t fetchComplete(uint32_t failed, ZpFetchRequest* request) override;
  void fetchNextURL() override;

  // The local path a "file:" URL names (from the text after "file://" up to a "#", with
  // "%xx" escapes decoded and a drive letter written "C|" read as "C:"); empty for other
  // URLs and for files on other hosts.
  static std::string localPathOf(VbString const& url);

private:
  enum class Local { NotLocal, Taken, Refused };
  // Serves the next URL of the list from its local file.
  Local serveLocally(VbString const& url, VbString const& mimeType);

  ZpFetchDataSource* source_;  // under gate_
  std::recursive_mutex gate_;
};
