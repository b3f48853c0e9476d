// The list view's colour arithmetic: the text colour a chosen background gets, and the hint
// colour made to read on the rows' background.
#include "platform/linux/ListContrast.h"

#include <gtest/gtest.h>

namespace {

ListColour Mix(const ListColour& colour, double toward, double t) {
    return {colour.red + (toward - colour.red) * t, colour.green + (toward - colour.green) * t,
            colour.blue + (toward - colour.blue) * t};
}

TEST(ListContrast, ABackgroundGetsTheTextColourThatReadsOnIt) {
    const struct {
        COLORREF background;
        COLORREF text;
    } rows[] = {
        {RGB(255, 255, 225), RGB(0, 0, 0)}, // the process list's light yellow
        {RGB(255, 255, 255), RGB(0, 0, 0)},
        {RGB(0x2D, 0x2D, 0x2D), RGB(255, 255, 255)}, // a dark theme's list
        {RGB(255, 0, 0), RGB(0, 0, 0)},              // red is light enough for black
        {RGB(0, 0, 255), RGB(255, 255, 255)},        // blue is not
        {RGB(0x76, 0x76, 0x76), RGB(0, 0, 0)},       // just above the middle
        {RGB(0x75, 0x75, 0x75), RGB(255, 255, 255)}, // just below it
    };
    for (const auto& row : rows) {
        EXPECT_EQ(TextColourOn(row.background), row.text) << std::hex << row.background;
        // Whichever of black and white contrasts more.
        const double black = Contrast(ColourOf(row.background), {0, 0, 0});
        const double white = Contrast(ColourOf(row.background), {1, 1, 1});
        EXPECT_EQ(row.text == RGB(0, 0, 0), black >= white) << std::hex << row.background;
    }
    EXPECT_DOUBLE_EQ(Contrast({0, 0, 0}, {1, 1, 1}), 21.0);
    EXPECT_DOUBLE_EQ(Contrast(ColourOf(RGB(10, 200, 30)), ColourOf(RGB(10, 200, 30))), 1.0);
}

TEST(ListContrast, AHintColourMovesOnlyAsFarAsItMustToRead) {
    const ListColour themeRed = ColourOf(RGB(0xCC, 0, 0));
    const struct {
        const char* what;
        COLORREF background;
        bool darker; // towards black, else towards white
    } rows[] = {
        {"the light yellow", RGB(255, 255, 225), true},
        {"a light theme's white", RGB(255, 255, 255), true},
        {"a dark theme's list", RGB(0x2D, 0x2D, 0x2D), false},
    };
    for (const auto& row : rows) {
        const ListColour background = ColourOf(row.background);
        const ListColour readable = ReadableOn(themeRed, background);
        EXPECT_GE(Contrast(readable, background), kHintContrast) << row.what;
        // Still a red, moved one way only, and no further than needed: a twentieth less of
        // the move reads worse than asked.
        EXPECT_GT(readable.red, readable.green + 0.2) << row.what;
        EXPECT_EQ(Luminance(readable) < Luminance(themeRed), row.darker) << row.what;
        const double toward = row.darker ? 0.0 : 1.0;
        // How far it moved: towards black the red shrinks, towards white the green grows.
        const double t = row.darker ? 1 - readable.red / themeRed.red : readable.green;
        ASSERT_GT(t, 0.0) << row.what;
        EXPECT_LT(Contrast(Mix(themeRed, toward, t - 0.05), background), kHintContrast) << row.what;
    }
    // A colour that already reads stays as it is.
    const ListColour dark = ColourOf(RGB(0x80, 0, 0));
    const ListColour kept = ReadableOn(dark, {1, 1, 1});
    EXPECT_EQ(ColorRefOf(kept), RGB(0x80, 0, 0));
    // On a background of middle luminance nothing reaches the contrast: black is the best.
    EXPECT_EQ(ColorRefOf(ReadableOn(themeRed, ColourOf(RGB(0x77, 0x77, 0x77)))), RGB(0, 0, 0));
}

TEST(ListContrast, ColourRefsRoundTripAndClamp) {
    for (COLORREF cr : {RGB(0, 0, 0), RGB(255, 255, 225), RGB(1, 128, 254)})
        EXPECT_EQ(ColorRefOf(ColourOf(cr)), cr);
    EXPECT_EQ(ColorRefOf({-0.5, 0.5, 1.5}), RGB(0, 128, 255));
}

} // namespace
