#pragma once
// What a DirectDraw object's surfaces, palettes and clippers keep of it: whether it is still
// alive (once it is released they answer DDERR_SURFACELOST) and whether its one primary
// surface exists. Shared, so it outlives whichever side goes first.
#include <atomic>
#include <memory>

struct ZxDirectDrawLink {
    std::atomic<bool> alive{true};
    std::atomic<bool> hasPrimary{false};
};
using ZxDirectDrawLinkPtr = std::shared_ptr<ZxDirectDrawLink>;

inline bool zxOrphaned(const ZxDirectDrawLinkPtr& link) { return link && !link->alive.load(); }
