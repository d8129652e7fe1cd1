#pragma once

#include <cstdint>

#include "ZpScheduledFetch.h"

class VbName;
class ZpExternProtoStream;
class ZpFetchRequest;
class ZpNativeProc;

// The receiver of an EXTERNPROTO's implementation: either a native proc, handed over
// at once when a built-in URN resolves, or a fetched definition, whose use (run) is
// scheduled on the scene's transaction thread.
class ZpExternProtoClient : public ZpScheduledFetch {
public:
  ZpExternProtoClient() = default;
  ~ZpExternProtoClient() override;

  // Takes ownership of proc.
  virtual void setNativeProc(ZpNativeProc* proc) = 0;
  // The name that completes an entry name when the URN has no "#" part.
  virtual VbName const& getName() const = 0;
  // The stream is done: request delivered the definition file, or is null when every
  // URL failed. Notes the definition's name (the URL's "#" part; data: URLs name
  // none, so their first PROTO is taken) and schedules run on the transaction thread
  // of the stream's scene.
  virtual uint32_t definitionFetched(ZpExternProtoStream* stream, ZpFetchRequest* request);
};
