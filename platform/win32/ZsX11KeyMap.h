#pragma once
// X keysyms (the unshifted symbol of a key) to virtual-key codes; OEM keys by their
// unshifted US-layout character. 0 for keys without a code.
class ZsX11KeyMap {
public:
    static int virtualKey(unsigned long keysym);
    // The symbol a key event stands for, from its first two keysyms: the first, except on the
    // keypad with Num Lock on and Shift up, where the second (a digit or the point) counts.
    static unsigned long eventSymbol(unsigned long first, unsigned long second, bool numLock, bool shift);
};
