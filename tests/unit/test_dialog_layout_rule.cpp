// The rule that gives a longer text (a translation) the room it needs, on rectangles alone:
// the same on every platform.
#include "framework/DialogLayout.h"

#include <gtest/gtest.h>

namespace {

AfxLaidControl Text(int x, int y, int width, int needs) { return {{x, y, width, 20}, needs}; }
AfxLaidControl List(int x, int y, int width, int height) { return {{x, y, width, height}}; }

TEST(DialogLayoutRule, TextsThatFitMoveNothing) {
    std::vector<AfxLaidControl> controls = {Text(10, 10, 50, 40), Text(70, 10, 50, 50),
                                            List(10, 40, 200, 100)};
    EXPECT_EQ(AfxFitTexts(controls, 6, 220), 220);
    for (const AfxLaidControl& c : controls)
        EXPECT_EQ(c.fitted, c.rect);
}

// A row of buttons under a list, the last one at the right margin, as the process list has.
TEST(DialogLayoutRule, AGrownTextPushesItsRowAndWidensTheDialog) {
    std::vector<AfxLaidControl> controls = {
        List(10, 10, 200, 100), // reaches the right margin: stretches
        Text(10, 120, 50, 80),  // needs 30 more
        Text(70, 120, 50, 40),  // 10 after it: moves on, keeping a gap of 6 at most
        Text(160, 120, 50, 40), // 40 after that: moves only as far as it must
        Text(10, 150, 30, 200), // alone on its row, grows wide
    };
    const int width = AfxFitTexts(controls, 6, 220);
    EXPECT_EQ(controls[1].fitted, (AfxLayoutRect{10, 120, 80, 20}));
    EXPECT_EQ(controls[2].fitted, (AfxLayoutRect{96, 120, 50, 20}));
    EXPECT_EQ(controls[3].fitted, (AfxLayoutRect{160, 120, 50, 20})); // 146 + 6 < 160: stays
    EXPECT_EQ(controls[4].fitted, (AfxLayoutRect{10, 150, 200, 20}));
    // The widest need, its right margin of 10 kept; the list stretches along.
    EXPECT_EQ(width, 220);
    controls[4].nTextWidth = 250;
    for (AfxLaidControl& c : controls)
        c.fitted = c.rect;
    EXPECT_EQ(AfxFitTexts(controls, 6, 220), 270);
    EXPECT_EQ(controls[0].fitted, (AfxLayoutRect{10, 10, 250, 100}));
    EXPECT_EQ(controls[3].fitted, (AfxLayoutRect{210, 120, 50, 20})); // a text at the margin moves
}

} // namespace
