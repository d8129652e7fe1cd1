#pragma once

#include "ZpLogEcho.h"

// Turns the log's stderr echo on (or off) for the life of the object. A switch and not the
// environment: a scene's threads post while tests capture.
class ScopedLogEcho {
public:
  explicit ScopedLogEcho(bool on = true) : mOld(ZpLogEcho::set(on)) {}
  ~ScopedLogEcho() { ZpLogEcho::set(mOld); }
  ScopedLogEcho(const ScopedLogEcho&) = delete;
  ScopedLogEcho& operator=(const ScopedLogEcho&) = delete;

private:
  bool mOld;
};
