// The list view's colour arithmetic: which text colour reads on a background, and how far a
// colour has to move towards black or white to read on one. Luminance and contrast are the
// WCAG's, over sRGB. No toolkit: the list's toolkit side asks, these answer.
#pragma once

#include "framework/Types.h"

// A colour with its channels from 0 to 1.
struct ListColour {
    double red = 0, green = 0, blue = 0;
};

ListColour ColourOf(COLORREF cr);
// The nearest 0x00BBGGRR, the channels clamped to 0..1.
COLORREF ColorRefOf(const ListColour& colour);

double Luminance(const ListColour& colour);
// From 1 (the same luminance) to 21 (black on white).
double Contrast(const ListColour& a, const ListColour& b);

// Text on a background the program chose: black on a light one (the window text of a light
// theme), white on a dark one, whichever contrasts more. The theme's own text colour would be
// white on the program's light yellow under a dark theme.
COLORREF TextColourOn(COLORREF background);

// What a hinted row's text is made to reach on its background: above the 4.5:1 asked of text,
// as glyph edges drawn on the screen come out fainter than the colour itself.
constexpr double kHintContrast = 6.0;

// `colour`, or the nearest mix of it with black (on a light background) or white (on a dark
// one) that reaches kHintContrast on `background`: a theme's red is made darker on the light
// yellow and lighter on a dark theme's list. Where no mix does (a background of middle
// luminance), black or white itself.
ListColour ReadableOn(const ListColour& colour, const ListColour& background);
