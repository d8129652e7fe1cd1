#pragma once

#include <cstdint>

#include "VbString.h"

class ZpFetchList;
class ZpFetchRequest;
struct ZpHostStreamRecord;

// The stream operations a host calls to bring a download back, handed to the fetch list.
// The scene offers them to its host (it overrides openStream to take its first stream as
// the world); hosts call them on their user-interface thread only.
class ZpStreamReceiver {
public:
  static constexpr int32_t kChunkSize = 256000;

  // Null: the application's fetch list, looked up at each call.
  explicit ZpStreamReceiver(ZpFetchList* fetchList = nullptr);
  virtual ~ZpStreamReceiver();
  ZpStreamReceiver(ZpStreamReceiver const&) = delete;
  ZpStreamReceiver& operator=(ZpStreamReceiver const&) = delete;

  // Begins the request the record carries (the one the host was handed); a record without
  // one is matched to a pending request by its URL, stored in the record. 0x20000000, or
  // 0xe0000000 when no request takes it (the host then stops, and closeStream still ends
  // and releases the record's request).
  virtual uint32_t openStream(VbString const& mimeType, ZpHostStreamRecord* record, uintptr_t unused,
                              int32_t* mode);
  // The largest chunk the host passes to writeStream.
  virtual int32_t getChunkSize(ZpHostStreamRecord* record = nullptr);
  // length when the data was taken; -1 tells the host to stop.
  virtual int32_t writeStream(ZpHostStreamRecord* record, int32_t offset, int32_t length, void const* bytes);
  // status 0: all data arrived; otherwise the download failed. 0xe0000000 when the record
  // has no request, it is not receiving, or ending it failed it.
  virtual uint32_t endStream(ZpHostStreamRecord* record, int32_t status);
  virtual uint32_t streamStatus(uintptr_t unused1, uintptr_t unused2);
  // Ends a request that never finished and releases the host's reference on request.
  virtual uint32_t closeStream(ZpHostStreamRecord* record, int32_t status, ZpFetchRequest* request);

  ZpFetchList* getFetchList() const;

private:
  ZpFetchList* fetchList_;
};
