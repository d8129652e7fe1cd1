/*
 * Defines the virtual destructor, so deleting through ZmWindow destroys the derived window.
 */
#include "ZmWindow.h"

ZmWindow::~ZmWindow() = default;
