/*
 * Defines the destructor here, so the header needs only its declaration.
 */
#include "ZmWin32Window.h"

ZmWin32Window::~ZmWin32Window() = default;
