#pragma once

#include <cstdint>

#include "ZpScheduledFetch.h"

class VbName;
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
};
