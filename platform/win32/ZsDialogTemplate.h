#pragma once
// Dialog templates: tables of controls that a library registers under its resource ids,
// and that property sheets and dialogs build their windows from.
#include <string>
#include <vector>

#include "ZsWin32Types.h"

enum class ZsControlKind { CheckBox, AutoRadio, Edit, ListBox, Static, GroupBox, PushButton };

struct ZsControlTemplate {
    int id;  // -1 for controls nobody addresses (texts, frames)
    ZsControlKind kind;
    const char* caption;
    int x, y, width, height;  // pixels in the page's client area
    int group;                // radio buttons with the same group number exclude each other
};

struct ZsDialogTemplate {
    const char* caption;
    int width, height;
    std::vector<ZsControlTemplate> controls;
};

class ZsDialogTemplates {
public:
    // Copies the template under (module, id); a later registration replaces it.
    static void add(HINSTANCE module, int id, const ZsDialogTemplate& dialog);
    static void remove(HINSTANCE module, int id);
    // A copy of the registered template; false when there is none.
    static bool find(HINSTANCE module, int id, ZsDialogTemplate& out);
};
