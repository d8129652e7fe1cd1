#pragma once
// Dialog units: templates laid out in them (a quarter of the dialog font's average
// character width across, an eighth of its height down) become pixels here, through the
// font dialogs draw with, so that a layout keeps its proportions to its texts.
#include "ZsDialogTemplate.h"

class ZsDialogUnits {
public:
    // The dialog font's average character width and height in pixels.
    static SIZE baseUnits();
    // The template with its size and every control's position and size in pixels.
    static ZsDialogTemplate toPixels(const ZsDialogTemplate& inDialogUnits);
};
