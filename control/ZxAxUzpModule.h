#pragma once
// The control library's lock count. Objects it hands out for others to call back (the
// callbacks of downloads) hold a lock on it, so that the library is not unloaded while a
// call to them may still come.
#include "ZcModule.h"

ZcModule& zxControlModule();
