#pragma once
// The calling thread's apartment: how many CoInitialize calls it has not yet undone.
#include "ZcResults.h"

class ZcApartment {
public:
    static HRESULT enter();
    // True when this undid the thread's last enter.
    static bool leave();
    static bool isEntered();
    // Makes every later CoInitialize answer failure (S_OK: they work again).
    static void failInitialize(HRESULT failure);
};
