/*
 * Scales a copy of a dialog template from dialog units to pixels, by a letter width and height
 * measured from the dialog font on the first call and kept from then on.
 */
#include "ZsDialogUnits.h"

#include "ZsDialogPainter.h"
#include "ZsWin32.h"

SIZE ZsDialogUnits::baseUnits() {
    static const SIZE units = [] {
        // The average width of the Latin letters, as dialogs have always measured it.
        static const char16_t kLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        SIZE base{6, 13};
        HDC dc = CreateCompatibleDC(nullptr);
        if (!dc) return base;
        HGDIOBJ old = SelectObject(dc, ZsDialogPainter::dialogFont());
        SIZE extent{0, 0};
        TEXTMETRICA metrics{};
        // The width sums 52 letters: dividing by 26 and then halving with 1 added rounds the mean,
        // so 338 gives 13, then 7. A failed measurement leaves the 6 by 13 default.
        if (GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(kLetters), 52, &extent) && extent.cx > 0)
            base.cx = (extent.cx / 26 + 1) / 2;
        if (GetTextMetricsA(dc, &metrics) && metrics.tmHeight > 0) base.cy = metrics.tmHeight;
        SelectObject(dc, old);
        DeleteDC(dc);
        return base;
    }();
    return units;
}

ZsDialogTemplate ZsDialogUnits::toPixels(const ZsDialogTemplate& in) {
    SIZE base = baseUnits();
    // Half the divisor is added to round to nearest: 7 units at a base of 6 give (42 + 2) / 4 =
    // 11, for 10.5.
    auto across = [&](int units) { return (units * base.cx + 2) / 4; };
    auto down = [&](int units) { return (units * base.cy + 4) / 8; };
    ZsDialogTemplate out = in;
    out.width = across(in.width);
    out.height = down(in.height);
    for (ZsControlTemplate& control : out.controls) {
        control.x = across(control.x);
        control.y = down(control.y);
        control.width = across(control.width);
        control.height = down(control.height);
    }
    return out;
}
