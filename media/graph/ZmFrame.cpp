/*
 * Defines the virtual destructor that lets frames be deleted through ZmFrame.
 */
#include "ZmFrame.h"

ZmFrame::~ZmFrame() = default;
