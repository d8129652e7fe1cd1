/*
 * Keeps index lists and array references, and turns them into a checked polyline list the first
 * time rebuild runs after a change. Every setter marks the set dirty; until one is called, rebuild
 * answers from its stored result. Colours are all or nothing: one bad index drops them for the
 * whole set, whereas a bad coordinate index costs just its own polyline.
 */
#include "KelLineSetBase.h"

#include <new>

#include "KelColors.h"
#include "KelCoordinates.h"
#include "KelIndexList.h"
#include "ZpLog.h"

namespace {

constexpr uint32_t kWarning = 0x80000001u;

}  // namespace

KelLineSetBase::~KelLineSetBase() {
    kelHold(coordinates_, static_cast<KelCoordinates*>(nullptr));
    kelHold(colors_, static_cast<KelColors*>(nullptr));
}

void KelLineSetBase::setCoordIndex(const int* list, int length) {
    kelCopyIndexList(coordIndex_, list, length, "Line set");
    dirty_ = true;
}

void KelLineSetBase::setCoordinates(KelCoordinates* coordinates) {
    // Passing the array already held takes no second reference but still marks the set dirty, so
    // its current count is checked again.
    kelHold(coordinates_, coordinates);
    dirty_ = true;
}

void KelLineSetBase::setColors(KelColors* colors) {
    kelHold(colors_, colors);
    dirty_ = true;
}

void KelLineSetBase::setColorIndex(const int* list, int length) {
    kelCopyIndexList(colorIndex_, list, length, "Line set");
    dirty_ = true;
}

void KelLineSetBase::setFlags(int value, int mask) {
    // Bits outside mask keep their value: flags 8 with value 0 and mask 1 stay 8.
    flags_ = (flags_ & ~mask) | (value & mask);
    dirty_ = true;
}

bool KelLineSetBase::rebuild() {
    if (!dirty_) return drawable_;
    // Cleared before the work, so a rebuild that ran out of memory is not retried on each call,
    // only after another setter.
    dirty_ = false;
    polylineCount_ = 0;
    polylines_.clear();
    rebuiltColorIndex_.clear();
    int coordCount = coordinates_ ? coordinates_->getCount() : 0;
    int colorCount = colors_ ? colors_->getCount() : 0;
    bool perVertex = (flags_ & kColorPerVertex) != 0;
    useColors_ = colorCount > 0;
    int dropped = 0;
    int polyline = -1;
    try {
        size_t i = 0;
        while (i < coordIndex_.size()) {
            if (coordIndex_[i] < 0) {
                ++i;
                continue;
            }
            size_t start = i;
            bool inside = true;
            for (; i < coordIndex_.size() && coordIndex_[i] >= 0; ++i) inside = inside && coordIndex_[i] < coordCount;
            // Counted before the checks, so dropped and too short polylines still use up a number
            // and later ones keep their own colours.
            ++polyline;
            if (!inside) {
                ++dropped;
                continue;
            }
            if (i - start < 2) continue;
            polylines_.push_back(int(i - start));
            polylines_.insert(polylines_.end(), coordIndex_.begin() + long(start), coordIndex_.begin() + long(i));
            ++polylineCount_;
            if (!useColors_) continue;
            // An empty colour index list means the coordinate index (per vertex) or the
            // polyline number (per polyline).
            if (perVertex) {
                // Mirrors the vertex count in the polyline list, so one position serves both:
                // coordinate list 0 1 2 -1 3 4 gives 3 0 1 2 2 3 4 and, without a colour index
                // list, -1 0 1 2 -1 3 4.
                rebuiltColorIndex_.push_back(-1);
                for (size_t p = start; p < i; ++p) {
                    // The colour list is read at the same position p, separators included; past
                    // its end -1 stands in and fails the check.
                    int c = colorIndex_.empty() ? coordIndex_[p] : (p < colorIndex_.size() ? colorIndex_[p] : -1);
                    if (c < 0 || c >= colorCount) useColors_ = false;
                    rebuiltColorIndex_.push_back(c);
                }
            } else {
                int c = colorIndex_.empty()
                            ? polyline
                            : (size_t(polyline) < colorIndex_.size() ? colorIndex_[size_t(polyline)] : -1);
                if (c < 0 || c >= colorCount) useColors_ = false;
                rebuiltColorIndex_.push_back(c);
            }
        }
    } catch (const std::bad_alloc&) {
        ZpLog::postWarn(kWarning, "Line set: no memory for %zu index entries; nothing drawn", coordIndex_.size());
        polylineCount_ = 0;
        polylines_.clear();
        rebuiltColorIndex_.clear();
    }
    if (dropped) {
        ZpLog::postWarn(kWarning,
                        "Line set: %d polyline(s) with a coordinate index outside the %d coordinates; dropped", dropped,
                        coordCount);
    }
    if (colorCount > 0 && !useColors_ && polylineCount_ > 0) {
        ZpLog::postWarn(kWarning,
                        "Line set: colour index outside the %d colours or colour index list too short; colours "
                        "ignored",
                        colorCount);
    }
    drawable_ = polylineCount_ > 0;
    useColors_ = useColors_ && drawable_;
    if (!useColors_) rebuiltColorIndex_.clear();
    return drawable_;
}
