#pragma once

// The renderer-library manager: one per process, made at start-up and handed out by the
// application. This is the part the application needs now (make it, delete it); opening
// renderers and the library entries come with renderer selection.
class ZpKelManager {
public:
  ZpKelManager() = default;
  ZpKelManager(const ZpKelManager&) = delete;
  ZpKelManager& operator=(const ZpKelManager&) = delete;
  virtual ~ZpKelManager() = default;
};
