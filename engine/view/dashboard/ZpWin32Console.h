#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "ZpConsole.h"
#include "ZsWin32Types.h"

// The console as a plain top-level window of its lines, made when it is shown, on the
// shower's thread, at the place and size its callback keeps. Moving, resizing and closing
// the window hand the geometry back to the callback, so the next window opens where this
// one was. Closing also reports the shown kind as seen.
class ZpWin32Console : public ZpConsole {
public:
  static constexpr int32_t kDefaultWidth = 450;
  static constexpr int32_t kDefaultHeight = 300;
  // Where a console without a kept position opens.
  static constexpr int32_t kDefaultX = 40;
  static constexpr int32_t kDefaultY = 40;
  static constexpr int32_t kMargin = 4;
  static constexpr const char* kClassName = "ZpConsoleWindow";
  // Posted when lines were added, so the window repaints on its own thread.
  static constexpr UINT kLinesMessage = WM_USER + 1;

  // Makes the console of windowed dashboards from now on.
  static void install();

  explicit ZpWin32Console(ZpConsoleCallback* callback);
  ~ZpWin32Console() override;

  void add(const char* text, int32_t level) override;
  void show(int32_t kind) override;
  void raise(int32_t kind) override;
  void hide() override;

  HWND getWindow() const { return mWindow.load(); }
  // The height of a row of text as last drawn (0 before the first drawing).
  int32_t lineHeight() const { return mLineHeight.load(); }
  // The text colour of a console level.
  static COLORREF levelColour(int32_t level);
  // The procedure of the console window class.
  static LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // Rows the wheel scrolls a notch; width of the scroll bar at the right edge.
  static constexpr int32_t kWheelRows = 3;
  static constexpr int32_t kBarWidth = 6;
  // One row of the window: a line, or the part of one that fits the width.
  struct Row {
    std::string text;
    int32_t level;
  };
  // A line as rows of at most columns characters (UTF-8).
  static std::vector<Row> wrap(const std::string& line, int32_t level, size_t columns);

private:
  LRESULT message(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  bool makeWindow();
  void paint(HWND window);
  // Back (positive) or forward through the rows; the next paint keeps it within them.
  void scrollBy(int32_t rows);
  int32_t pageRows() const;
  // Hands the window's place and size to the callback when they changed.
  void keepGeometry();
  void closeWindow(bool seen);

  std::atomic<HWND> mWindow{nullptr};
  std::atomic<bool> mRepaintPosted{false};
  HFONT mFont = nullptr;
  std::atomic<int32_t> mLineHeight{0};
  RECT mKept{};
  // On the window's thread only.
  int32_t mScroll = 0;
  int32_t mRowsSeen = 0;
};
