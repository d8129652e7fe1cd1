#pragma once

#include <cstdint>
#include <string>

class ZpFetchRequest;

// The callbacks through which a download delivers its data. Per request a stream hears
// fetchBegin once before any data, fetchUpdate once per chunk in order, then
// fetchComplete once (a failure may come without the first two). A zero answer from
// fetchBegin or fetchUpdate refuses the download; a zero answer from fetchComplete
// refuses the finished data. Callbacks come on the thread that delivers the data.
class ZpFetchStream {
public:
  ZpFetchStream() = default;
  ZpFetchStream(ZpFetchStream const&) = delete;
  ZpFetchStream& operator=(ZpFetchStream const&) = delete;
  virtual ~ZpFetchStream();

  virtual uint32_t fetchBegin(ZpFetchRequest* request);
  virtual uint32_t fetchUpdate(void const* data, long length, ZpFetchRequest* request);
  virtual uint32_t fetchComplete(uint32_t failed, ZpFetchRequest* request);
  // Every URL of a url list failed (multi-URL streams only).
  virtual uint32_t fetchMultiFailed();
  // Whether a load waits for this download before it completes (an EXTERNPROTO file, a
  // Script's source): a world whose first picture waits too long gives these up.
  virtual bool holdsLoad() const { return false; }

  // The fetch list calls these, under its lock, around each callback it makes, so that a
  // reference-counted stream can stay alive while another thread lets go of it. A stream
  // that is not shared across threads needs neither.
  virtual void fetchHold();
  virtual void fetchRelease();

  // Whose download this is, as the warnings about it end ("AudioClip at line 2 of
  // '...'", ZpLogOwner); "" for none. Asked once, when the stream joins a request.
  virtual std::string ownerText() const;
};
