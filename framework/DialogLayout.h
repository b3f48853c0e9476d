// Room for texts that need more than their template gives them (a translation, mostly): the
// same rule on every platform, over plain rectangles in pixels.
#pragma once

#include <vector>

struct AfxLayoutRect {
    int x = 0, y = 0, width = 0, height = 0;
    int Right() const { return x + width; } // one past the last pixel
    int Bottom() const { return y + height; }
    bool operator==(const AfxLayoutRect&) const = default;
};

struct AfxLaidControl {
    AfxLayoutRect rect;          // where the template puts it
    int nTextWidth = -1;         // how wide its text needs it, its frame included; -1 for no text
    AfxLayoutRect fitted = rect; // where it goes
};

// A control whose text needs more room than its template gives grows, and what follows it on
// its row moves right as far as it must, keeping its gap up to `spacing`. Returns the width
// the controls then need, their right margin kept; what reached the right margin and was not
// moved keeps to it (a list stretches, a text moves). Texts that fit leave every control
// where the template puts it, and the width as it was.
int AfxFitTexts(std::vector<AfxLaidControl>& controls, int spacing, int clientWidth);
