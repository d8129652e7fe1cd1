/*
 * Checks how X key symbols turn into virtual-key codes, in two steps. The first test hands single
 * symbols straight to virtualKey. The second lets eventSymbol choose between a key's two symbols
 * from the Num Lock and Shift states, then translates the chosen one.
 */
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "ZsWin32Types.h"
#include "ZsX11KeyMap.h"

// X key symbols become the virtual-key codes the player binds, keypad included.
TEST(ZsX11KeyMapTest, NavigationKeys) {
  struct Case {
    unsigned long keysym;
    int vk;
  };
  // Keypad navigation symbols share the code of their main-block twins, but a keypad digit has its
  // own: XK_KP_5 gives 0x65. A lower-case letter gives the code of its capital, so XK_d is 68.
  Case const cases[] = {
      {XK_BackSpace, 8},     {XK_Tab, 9},          {XK_Clear, 12},       {XK_KP_Begin, 12},  {XK_Shift_L, 16},
      {XK_Control_R, 17},    {XK_Alt_L, 18},       {XK_Prior, 33},       {XK_KP_Prior, 33},  {XK_Next, 34},
      {XK_KP_Next, 34},      {XK_End, 35},         {XK_KP_End, 35},      {XK_Home, 36},      {XK_KP_Home, 36},
      {XK_Left, 37},         {XK_KP_Left, 37},     {XK_Up, 38},          {XK_KP_Up, 38},     {XK_Right, 39},
      {XK_KP_Right, 39},     {XK_Down, 40},        {XK_KP_Down, 40},     {XK_Insert, 45},    {XK_KP_Insert, 45},
      {XK_Delete, 46},       {XK_KP_Delete, 46},   {XK_d, 68},           {XK_KP_Multiply, 106},
      {XK_KP_Add, 107},      {XK_KP_Subtract, 109}, {XK_KP_Divide, 111}, {XK_equal, 187},    {XK_minus, 189},
      {XK_grave, 192},       {XK_backslash, 220},  {XK_KP_5, 0x65},
  };
  for (Case const& c : cases) EXPECT_EQ(ZsX11KeyMap::virtualKey(c.keysym), c.vk) << std::hex << c.keysym;
}

// Num Lock turns the keypad into digits unless Shift is held; other keys keep their first
// symbol whatever the locks.
TEST(ZsX11KeyMapTest, KeypadUnderNumLock) {
  struct Case {
    unsigned long first, second;
    bool numLock, shift;
    int vk;
  };
  // With Num Lock on, XK_KP_Home with XK_KP_7 takes the second symbol and gives 0x67; adding Shift
  // returns to the first and 36. XK_Home has no second symbol, passed as 0, and must stay 36.
  Case const cases[] = {
      {XK_KP_Home, XK_KP_7, false, false, 36},      {XK_KP_Home, XK_KP_7, true, false, 0x67},
      {XK_KP_Home, XK_KP_7, true, true, 36},        {XK_KP_Begin, XK_KP_5, true, false, 0x65},
      {XK_KP_Begin, XK_KP_5, false, false, 12},     {XK_KP_Insert, XK_KP_0, true, false, 0x60},
      {XK_KP_Delete, XK_KP_Decimal, true, false, 110}, {XK_KP_Up, XK_KP_8, true, false, 0x68},
      {XK_KP_Add, XK_KP_Add, true, false, 107},     {XK_a, XK_A, true, false, 65},
      {XK_1, XK_exclam, true, false, 49},           {XK_Home, 0, true, false, 36},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(ZsX11KeyMap::virtualKey(ZsX11KeyMap::eventSymbol(c.first, c.second, c.numLock, c.shift)), c.vk)
        << std::hex << c.first << " " << c.second << " numLock " << c.numLock << " shift " << c.shift;
  }
}
