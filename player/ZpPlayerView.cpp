#include "ZpPlayerView.h"

#include "ZpPlayerLog.h"

void ZpPlayerView::Console::postConsoleMessage(ZpLevel level, char const* text) { log_.addPosted(level, text); }
