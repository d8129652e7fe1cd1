#pragma once
// X keysyms (the unshifted symbol of a key) to virtual-key codes; OEM keys by their
// unshifted US-layout character. 0 for keys without a code.
class ZsX11KeyMap {
public:
    static int virtualKey(unsigned long keysym);
};
