/*
 * Gives a view without windows its do-nothing answers; only setSizeInset keeps anything, storing
 * both insets for derived views to read.
 */
#include "ZpView.h"

int32_t ZpView::createWindows(ZpWindowInfo*) { return 0; }

void ZpView::setSizeInset(int32_t width, int32_t height) {
  insetWidth_ = width;
  insetHeight_ = height;
}

uint32_t ZpView::handleHostMessage(ZpHostMessage*) { return kNotHandled; }

void ZpView::preRenderScene(ZpNode*, uint32_t) {}

void ZpView::updateClipPlanes(ZpBox3f&, float, float, float) {}

void ZpView::renderScene(ZpNode*, ZpNode*, ZpNode*, ZpNode*) {}
