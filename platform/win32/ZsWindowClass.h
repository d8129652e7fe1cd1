#pragma once
// A registered window class.
#include <string>

#include "ZsWin32Types.h"

class ZsWindowClass {
public:
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    int windows = 0;  // live windows of the class (under the tree lock)
};
