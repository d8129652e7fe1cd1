/*
 * Maps X key symbols to Win32 virtual-key codes with two functions that keep no state and depend
 * on their arguments alone. One chooses which of a key's two symbols an event stands for; the
 * other turns such a symbol into a code, by arithmetic for the runs of letters, digits and
 * function keys and by a switch for the rest.
 */
#include "ZsX11KeyMap.h"

#include <X11/keysym.h>

#include "ZsWin32Types.h"

int ZsX11KeyMap::virtualKey(unsigned long k) {
    // Virtual-key codes of letters are the ASCII capitals, so both cases must give the same code:
    // XK_c is 2 past XK_a and becomes 'A' + 2, which is 'C'.
    if (k >= XK_a && k <= XK_z) return static_cast<int>('A' + (k - XK_a));
    if (k >= XK_A && k <= XK_Z) return static_cast<int>(k);
    if (k >= XK_0 && k <= XK_9) return static_cast<int>(k);
    // Both runs are contiguous, so the offset carries over: XK_F5 gives VK_F1 + 4, which is VK_F5.
    // Symbols past XK_F12 drop through to 0.
    if (k >= XK_F1 && k <= XK_F12) return static_cast<int>(VK_F1 + (k - XK_F1));
    if (k >= XK_KP_0 && k <= XK_KP_9) return static_cast<int>(VK_NUMPAD0 + (k - XK_KP_0));
    switch (k) {
        case XK_BackSpace: return VK_BACK;
        case XK_Clear: case XK_KP_Begin: return VK_CLEAR;
        // The keypad without Num Lock moves, as the cursor block does.
        case XK_KP_Prior: return VK_PRIOR;
        case XK_KP_Next: return VK_NEXT;
        case XK_KP_End: return VK_END;
        case XK_KP_Home: return VK_HOME;
        case XK_KP_Left: return VK_LEFT;
        case XK_KP_Up: return VK_UP;
        case XK_KP_Right: return VK_RIGHT;
        case XK_KP_Down: return VK_DOWN;
        case XK_KP_Insert: return VK_INSERT;
        case XK_KP_Delete: return VK_DELETE;
        case XK_Tab: return VK_TAB;
        case XK_Return: case XK_KP_Enter: return VK_RETURN;
        // Left and right modifiers share one code, so the side is lost here.
        case XK_Shift_L: case XK_Shift_R: return VK_SHIFT;
        case XK_Control_L: case XK_Control_R: return VK_CONTROL;
        case XK_Alt_L: case XK_Alt_R: case XK_Meta_L: case XK_Meta_R: return VK_MENU;
        case XK_Pause: return VK_PAUSE;
        case XK_Caps_Lock: return VK_CAPITAL;
        case XK_Escape: return VK_ESCAPE;
        case XK_space: return VK_SPACE;
        case XK_Prior: return VK_PRIOR;
        case XK_Next: return VK_NEXT;
        case XK_End: return VK_END;
        case XK_Home: return VK_HOME;
        case XK_Left: return VK_LEFT;
        case XK_Up: return VK_UP;
        case XK_Right: return VK_RIGHT;
        case XK_Down: return VK_DOWN;
        case XK_Insert: return VK_INSERT;
        case XK_Delete: return VK_DELETE;
        case XK_KP_Multiply: return VK_MULTIPLY;
        case XK_KP_Add: return VK_ADD;
        case XK_KP_Subtract: return VK_SUBTRACT;
        case XK_KP_Decimal: return VK_DECIMAL;
        case XK_KP_Divide: return VK_DIVIDE;
        case XK_Num_Lock: return VK_NUMLOCK;
        case XK_Scroll_Lock: return VK_SCROLL;
        // Only the unshifted character is matched: a semicolon gives VK_OEM_1, while a colon would
        // end at 0.
        case XK_semicolon: return VK_OEM_1;
        case XK_equal: return VK_OEM_PLUS;
        case XK_comma: return VK_OEM_COMMA;
        case XK_minus: return VK_OEM_MINUS;
        case XK_period: return VK_OEM_PERIOD;
        case XK_slash: return VK_OEM_2;
        case XK_grave: return VK_OEM_3;
        case XK_bracketleft: return VK_OEM_4;
        case XK_backslash: return VK_OEM_5;
        case XK_bracketright: return VK_OEM_6;
        case XK_apostrophe: return VK_OEM_7;
        default: return 0;
    }
}

unsigned long ZsX11KeyMap::eventSymbol(unsigned long first, unsigned long second, bool numLock, bool shift) {
    // The test looks at the second symbol because a keypad key has its movement first and its
    // number second, such as XK_KP_Home and XK_KP_7.
    const bool keypadNumber = (second >= XK_KP_0 && second <= XK_KP_9) || second == XK_KP_Decimal ||
                              second == XK_KP_Separator;
    // For that key, Num Lock on with Shift up gives XK_KP_7 and so VK_NUMPAD7; otherwise
    // XK_KP_Home gives VK_HOME.
    return numLock && !shift && keypadNumber ? second : first;
}
