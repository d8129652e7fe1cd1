#pragma once

#include <cstdint>

// One button of the dashboard strip: where it sits, which sprite frame it shows and how it
// looks. Records 31 to 35 only carry the sizes and sprites of the backgrounds.
struct ZpPanelButton {
  // Looks.
  enum Look : int32_t { Selected = 0, Normal = 1, Special = 2, Disabled = 3 };
  // Sprite frames, twelve per button.
  enum Frame : int32_t {
    FrameSelected = 0,
    FrameNormal = 1,
    FrameSelectedHover = 2,
    FrameNormalHover = 3,
    FrameSelectedPressed = 4,
    FrameNormalPressed = 5,
    FramePlaceholder = 6,
    FrameSelectedDisabled = 7,
    FrameDisabled = 8,
    FrameSpecial = 9,
    FrameSpecialHover = 10,
    FrameSpecialPressed = 11,
  };

  int32_t id = -1;
  int16_t top = 0;
  int16_t left = 0;
  int16_t height = 0;
  int16_t width = 0;
  int32_t frame = 1;
  int32_t look = 1;
  int32_t shown = 1;

  // Edges included.
  bool contains(int32_t x, int32_t y) const { return left <= x && x <= left + width && top <= y && y <= top + height; }
  int32_t right() const { return left + width; }

  // The frame of the look at rest, under the pointer and pressed (disabled: the frame kept).
  int32_t restingFrame() const;
  int32_t hoverFrame() const;
  int32_t pressedFrame() const;

  void set(int32_t newLook, int32_t newFrame)
  {
    look = newLook;
    frame = newFrame;
  }
  void setSelected() { set(Selected, FrameSelected); }
  void setNormal() { set(Normal, FrameNormal); }
  void setSpecial() { set(Special, FrameSpecial); }
  void setDisabled() { set(Disabled, FrameDisabled); }
  void setSelectedDisabled() { set(Disabled, FrameSelectedDisabled); }
};

inline int32_t ZpPanelButton::restingFrame() const
{
  switch (look) {
  case Selected: return FrameSelected;
  case Normal: return FrameNormal;
  case Special: return FrameSpecial;
  default: return frame;
  }
}

inline int32_t ZpPanelButton::hoverFrame() const
{
  switch (look) {
  case Selected: return FrameSelectedHover;
  case Normal: return FrameNormalHover;
  case Special: return FrameSpecialHover;
  default: return frame;
  }
}

inline int32_t ZpPanelButton::pressedFrame() const
{
  switch (look) {
  case Selected: return FrameSelectedPressed;
  case Normal: return FrameNormalPressed;
  case Special: return FrameSpecialPressed;
  default: return frame;
  }
}
