/*
 * Places controls left to right, then widens the client area and hands the extra to those at the
 * right margin; only `fitted` changes, so `rect` stays the reference for rows and gaps.
 */
#include "framework/DialogLayout.h"

#include <algorithm>

int AfxFitTexts(std::vector<AfxLaidControl>& controls, int spacing, int clientWidth) {
    std::vector<AfxLaidControl*> byX;
    byX.reserve(controls.size());
    for (AfxLaidControl& c : controls)
        byX.push_back(&c);
    std::ranges::stable_sort(byX, {}, [](const AfxLaidControl* c) { return c->rect.x; });
    int rightmost = 0;
    for (std::size_t i = 0; i < byX.size(); ++i) {
        AfxLaidControl& c = *byX[i];
        // Controls further left have already been grown and moved. With a gap of 10, spacing 6 and
        // a neighbour now ending at 120, this one starts at 126 or later.
        for (std::size_t j = 0; j < i; ++j) {
            const AfxLaidControl& before = *byX[j];
            const bool sameRow = before.rect.y < c.rect.Bottom() && c.rect.y < before.rect.Bottom();
            const int gap = c.rect.x - before.rect.Right();
            if (sameRow && gap >= 0)
                c.fitted.x = std::max(c.fitted.x, before.fitted.Right() + std::min(gap, spacing));
        }
        c.fitted.width = std::max(c.fitted.width, c.nTextWidth);
        rightmost = std::max(rightmost, c.rect.Right());
    }
    const int margin = std::max(0, clientWidth - rightmost);
    int width = clientWidth;
    for (const AfxLaidControl& c : controls)
        width = std::max(width, c.fitted.Right() + margin);
    for (AfxLaidControl& c : controls) {
        // One already moved or grown is skipped: adding the extra again would push it past the
        // margin.
        if (c.fitted != c.rect || c.rect.Right() != rightmost)
            continue;
        if (c.nTextWidth >= 0)
            c.fitted.x += width - clientWidth;
        else
            c.fitted.width += width - clientWidth;
    }
    return width;
}
