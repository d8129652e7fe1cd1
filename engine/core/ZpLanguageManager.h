#pragma once

// The script-language service, one per process. Stand-in until script languages arrive
// with the loading work: it knows no language yet.
class ZpLanguageManager {
public:
  ZpLanguageManager() = default;
  ZpLanguageManager(const ZpLanguageManager&) = delete;
  ZpLanguageManager& operator=(const ZpLanguageManager&) = delete;
  virtual ~ZpLanguageManager() = default;
};
