#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "ZpPrefRenderers.h"
#include "ZpPrefSheet.h"
#include "ZsDialogTypes.h"

class ZpPrefSheetClient;
class ZpWin32PrefPanel;

// The preferences property sheet: seven pages over the player's preference set and the
// sheet client. Confirming checks the typed numbers of the pages shown, stores every
// shown page and writes the whole set once; cancelling changes nothing.
class ZpWin32PrefSheet : public ZpPrefSheet {
public:
  enum Page : int32_t { World, Performance, Mouse, Keyboard, Audio, Graphics, Advanced, PageCount };
  static constexpr uint32_t kCaptionId = 0x40000667;
  static constexpr uint32_t kNoCaptionWarning = 0x800005de;
  static constexpr const char* kFactorRefused = "The custom speed must be a number, such as 2 or 0.5.";
  static constexpr const char* kCountRefused = "The number of sounds must be a whole number.";

  explicit ZpWin32PrefSheet(ZpWin32PrefPanel& prefs);
  ~ZpWin32PrefSheet() override;

  int show(ZpPrefSheetClient* client, int32_t startPage) override;
  void close() override;

  // Where the Graphics page finds the renderer entries (the application's by default).
  void setRendererSource(std::function<ZpPrefRenderers()> source) { mRendererSource = std::move(source); }
  int32_t getLastPage() const { return mLastPage; }
  HWND getSheetWindow() const { return mSheetWindow; }

protected:
  // The sheet's title; null when it cannot be had. Freed with ZpResource::freeString.
  virtual char* findCaption();
  // Runs the modal sheet: 1 confirmed, 0 cancelled, -1 failed.
  virtual INT_PTR runPropertySheet(const PROPSHEETHEADERA& header);

private:
  static INT_PTR dialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
  int pageOf(HWND page) const;
  void initPage(int index, HWND page);
  LONG_PTR applyPage(int index, HWND page);
  void command(int index, HWND page, int id, int code);
  // The typed numbers of the shown pages; on the first refusal the box, its page shown.
  bool checkTypedValues();
  void setWorld(HWND page);
  void applyWorld(HWND page);
  void setGraphics(HWND page);
  void applyGraphics(HWND page);
  void checkResolution(HWND page);

  ZpWin32PrefPanel& mPrefs;
  ZpPrefSheetClient* mClient = nullptr;
  std::array<HWND, PageCount> mPages{};
  HWND mSheetWindow = nullptr;
  int32_t mLastPage = 0;
  int32_t mChosenRenderer = 0;
  int32_t mInitialRenderer = 0;
  bool mSoftwareAvailable = false;
  ZpPrefRenderers mRenderers;
  std::function<ZpPrefRenderers()> mRendererSource;
};
