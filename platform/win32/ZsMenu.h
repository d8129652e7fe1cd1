#pragma once
// Popup menus: their items, and who answers a tracked menu where no user is at hand.
#include <functional>
#include <string>
#include <vector>

#include "ZsWin32Types.h"

struct ZsMenuItem {
    UINT id = 0;
    std::string text;  // UTF-8
    bool checked = false;
    bool radio = false;
    // The item starts a new column.
    bool columnBreak = false;
};

class ZsMenu {
public:
    std::vector<ZsMenuItem> items;

    // Answers which item of a tracked menu is chosen (its index, -1 for none) in place of
    // the display, which asks the user where there is one.
    using Chooser = std::function<int(const std::vector<ZsMenuItem>& items)>;
    static void setChooser(Chooser chooser);
    static bool hasChooser();
    static int choose(const std::vector<ZsMenuItem>& items);
};
