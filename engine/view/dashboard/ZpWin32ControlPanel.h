#pragma once

#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ZpControlPanel.h"
#include "ZsWin32Types.h"

class ZpWin32PanelGraphics;
class ZpWin32View;

// The dashboard's window: a child of the view's parent window, drawn from the sprite and
// mask bitmaps of the graphics libraries through a back buffer, with the viewpoint menu,
// the two text rows, cursors, timers and the palette of 8-bit screens. Commands from other
// threads arrive as window messages.
class ZpWin32ControlPanel : public ZpControlPanel {
public:
  struct Command {
    int32_t command;
    int32_t page;
    int32_t value;
    bool operator==(Command const&) const = default;
  };
  static constexpr UINT kFirstCommandMessage = WM_USER + 1;
  // Posted by sceneLoaded: the view lays out again on its own thread.
  static constexpr UINT kLayoutMessage = WM_USER + 21;
  static constexpr size_t kEarlyLimit = 4096;
  static constexpr UINT_PTR kLeaveTimer = 1000;
  static constexpr UINT_PTR kAnimationTimer = 1001;
  static constexpr UINT_PTR kBlinkTimer = 1002;
  static constexpr int32_t kMenuFirstId = 3000;
  static constexpr int32_t kMenuColumn = 25;
  static constexpr size_t kViewpointBytes = 49;
  static constexpr size_t kCommandRecord = 100000;

  static ZpWin32ControlPanel* create(ZpWin32View* view);
  // The procedure of the "ZpWin32ControlPanel" window class.
  static WNDPROC windowProcedure();
  ~ZpWin32ControlPanel() override;

  void destroyWindow() override;
  void* getWindow() const override { return mWindow; }
  int32_t processMessage(int32_t code, intptr_t first, intptr_t second) override;
  char* buttonHelp(const ZpPanelButton& record) const override;
  bool isPopupMenuOpen() const override { return mMenuTracking.load(); }
  void sceneLoaded() override;
  // Kept while the viewpoint menu is up: keys are the menu's then, not the scene's.
  void setPopupMenuOpen(bool open) { mMenuTracking.store(open); }

  // Also hands every log line to sink (the player's own log); lines logged before a sink is
  // set wait for it, a bounded number.
  using Sink = std::function<void(ZpLevel, const char*)>;
  void setConsoleSink(Sink sink);
  void postConsoleMessage(ZpLevel level, const char* text) override;

  // The commands asked of the dashboard so far, in order (the first hundred thousand).
  std::vector<Command> commands() const;
  // Whether the palette of 8-bit screens is in use, and the shared palette.
  bool isPaletteMode() const { return mPaletteMode; }
  static HPALETTE sharedPalette();
  // The viewpoint text as drawn: at most 49 bytes, never a part of a character.
  static std::string viewpointDrawText(const std::string& text);
  HDC getBackBuffer() const { return mBackDC; }
  HBITMAP getSpriteBitmap() const { return mSprite; }
  // Draws without MaskBlt (as where the system has none).
  void setThreeBlits(bool on) { mThreeBlits = on; }
  const ZpWin32PanelGraphics& graphics() const { return *mGraphics; }
  // The cursor kind last set.
  int32_t getCursorKind() const { return mCursorKind; }

protected:
  explicit ZpWin32ControlPanel(ZpWin32View* view);

  int32_t createWindow(Placement const& placement) override;
  void drawButton(const ZpPanelButton& record, bool toScreen) override;
  void refresh() override;
  void drawBackground() override;
  void drawViewpointText(bool toScreen) override;
  void showViewpointMenu(int32_t x, int32_t y) override;
  void drawButtonName(const ZpPanelButton& record, bool toScreen) override;
  void drawButtonHelp(const ZpPanelButton* record, bool toScreen, const char* text) override;
  void clearNameRow(bool toScreen) override;
  void clearHelpRow(bool toScreen) override;
  void flushRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void setBlinking(bool on) override;
  bool hitsMask(const ZpPanelButton& record, int32_t x, int32_t y) override;
  void loadGraphics() override;
  void selectGraphics() override;
  void applyCursor(int32_t kind) override;
  void onSetVisible(bool on) override;
  void attached() override;
  void toRenderCoords(int32_t* x, int32_t* y) override;
  void viewDrawCrosshair(int32_t x, int32_t y) override;
  void viewDrawRubberBand(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
  std::mutex* viewMutex() override;
  void inputButtons(int32_t x, int32_t y, int32_t left, int32_t middle, int32_t right) override;
  void inputMove(int32_t x, int32_t y) override;
  void openInBrowser(const std::string& address) override;
  bool hostHidesDashboard() const override;

private:
  static LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT message(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void releaseDrawing();
  void deleteFonts();
  void tile(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, HDC target);
  HDC target(bool toScreen);
  void doneWith(HDC dc, bool toScreen);
  // Sprite and mask positions of a record's frame; false when missing.
  bool spriteAt(int32_t id, int32_t frame, int32_t& x, int32_t& y) const;
  uint32_t maskEntry(int32_t id, int32_t frame) const;
  void blitSprite(HDC dc, int32_t id, int32_t frame, int32_t x, int32_t y, int32_t width, int32_t height);
  void usePalette(HDC dc);

  ZpWin32View* mWin32View;
  std::atomic<HWND> mWindow{nullptr};
  HDC mWindowDC = nullptr;
  HDC mBackDC = nullptr;
  HDC mSpriteDC = nullptr;
  HDC mMaskDC = nullptr;
  HBITMAP mBackBitmap = nullptr;
  HGDIOBJ mBackOld = nullptr;
  HGDIOBJ mSpriteOld = nullptr;
  HGDIOBJ mMaskOld = nullptr;
  HBITMAP mSprite = nullptr;
  HBITMAP mMask = nullptr;
  HFONT mFonts[7] = {};
  bool mLeftDown = false;
  bool mThreeBlits = false;
  bool mDoubleClick = false;
  std::atomic<bool> mMenuTracking{false};
  int32_t mCursorKind = 9;
  std::unique_ptr<ZpWin32PanelGraphics> mGraphics;
  mutable std::mutex mRecordLock;
  std::vector<Command> mCommands;
  Sink mSink;
  // Commands that came before the window, handled once it exists.
  std::vector<Command> mEarly;
  std::vector<std::pair<ZpLevel, std::string>> mWaiting;
};
