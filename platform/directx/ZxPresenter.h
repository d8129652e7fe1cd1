#pragma once
// Writes blits to the primary surface into the windows' pixels: the screen rectangle is cut
// to a window's visible client area, less the siblings stacked above it (and above each of
// its ancestors), and filled row by row from a source. Holds the window layer's surface
// lock while writing.
#include "ZxDirectXTypes.h"

class ZxPresenter {
public:
    class Source {
    public:
        // Screen pixels x0 <= x < x1 of row y, as 0x00RRGGBB at out[0 .. x1-x0); pixels the
        // source leaves alone (colour-keyed) keep what they have.
        virtual void span(int x0, int x1, int y, uint32_t* out) const = 0;

    protected:
        ~Source() = default;
    };

    // Into one window; DDERR_INVALIDCLIPLIST when it no longer exists.
    static HRESULT toWindow(HWND window, const RECT& screenArea, const Source& source);
    // Into every top-level window under the area.
    static void toTopLevels(const RECT& screenArea, const Source& source);
};
