#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "ZpPlayerPrefs.h"
#include "ZpPrefSheet.h"

// The player's preference set of this build: the base keys plus the full-screen keys
// "FSWidth", "FSHeight" (read into the same width and height as "FullScreenWidth" and
// "FullScreenHeight", so they win) and "FSBitsPerPixel", and the property sheet that
// edits them.
class ZpWin32PrefPanel : public ZpPlayerPrefs {
public:
  static constexpr const char* kFSWidth = "FSWidth";
  static constexpr const char* kFSHeight = "FSHeight";
  static constexpr const char* kFSBitsPerPixel = "FSBitsPerPixel";

  // Opens the section and reads every key (base keys, then the three full-screen keys).
  static ZpWin32PrefPanel* create();

  ~ZpWin32PrefPanel() override;

  // The modal sheet; start page -1 opens the page shown last. Non-zero when confirmed
  // (then every key has been written).
  int show(ZpPrefSheetClient* client, int32_t startPage) override;
  // Ends an open sheet as cancelled.
  void close() override;
  ZpPrefSheet* getSheet() const { return mSheet.get(); }
  // True exactly when the OpenGL override-dispatch setting is 1.
  bool forceSoftwareRendering() const override;

  int32_t getFullScreenWidth() const { return get(FullScreenWidth); }
  int32_t getFullScreenHeight() const { return get(FullScreenHeight); }
  int32_t getFullScreenDepth() const { return mBitsPerPixel.load(std::memory_order_relaxed); }
  void setFullScreenDepth(int32_t bits) { mBitsPerPixel.store(bits, std::memory_order_relaxed); }

protected:
  // The base keys, then "FSWidth", "FSHeight", "FSBitsPerPixel".
  void addWrittenKeys(ZpPreferences::Batch& batch) const override;
  // The three full-screen keys.
  void readMore(const ZpPreferences* from) override;

private:
  ZpWin32PrefPanel() = default;

  std::atomic<int32_t> mBitsPerPixel{16};
  std::unique_ptr<ZpPrefSheet> mSheet;
};
