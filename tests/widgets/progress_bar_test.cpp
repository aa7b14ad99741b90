/*
 * Checks a progress bar's arithmetic, from fraction to filled rectangle, and then its painting,
 * read back pixel by pixel from a small canvas in memory.
 */
#include "progress_bar.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace tidewell {
namespace {

TEST(ProgressBar, TheFillFollowsTheFractionInsideTheBorder) {
    Rect bar{10, 5, 112, 23}; // 100 pixels inside the border
    struct Row {
        double fraction;
        int right;
    };
    // The right edge is exclusive, so 11 means an empty fill. 0.994 of 100 pixels gives 99 and a
    // right edge of 110; fractions beyond 0 and 1 are clamped, and NaN counts as 0.
    for (Row row : {Row{0, 11}, Row{0.5, 61}, Row{0.994, 110}, Row{1, 111}, Row{-0.5, 11}, Row{7, 111},
                    Row{std::nan(""), 11}}) {
        Rect fill = ProgressBarFill(bar, row.fraction);
        EXPECT_EQ(fill, (Rect{11, 6, row.right, 22})) << row.fraction;
    }
}

TEST(ProgressBar, PaintsBorderTrackBandsAndNothingOutside) {
    std::vector<std::uint8_t> pixels(40 * 20 * 4, 0);
    Canvas canvas(MutableImageView{pixels.data(), 40, 20});
    ProgressBarPaintState state{0.5,
                                u"",
                                Colour{1, 2, 3},
                                Colour{250, 250, 250},
                                Colour{10, 20, 30},
                                Colour{40, 50, 60},
                                Colour{0, 0, 0}};
    PaintProgressBar(canvas, Rect{5, 5, 27, 15}, state, Font(u"Arial", 13));
    auto at = [&](int x, int y) {
        // Bytes run blue, green, red, alpha: pixel (5, 10) starts at (10 * 40 + 5) * 4 = 1620.
        const std::uint8_t* p = &pixels[(y * 40 + x) * 4];
        return Colour{p[2], p[1], p[0], p[3]};
    };
    EXPECT_EQ(at(5, 10), state.border);
    EXPECT_EQ(at(26, 14), state.border);
    EXPECT_EQ(at(6, 6), state.fillUpper);
    // Columns 6 to 25 lie inside the border; half of those 20 makes column 15 the last filled one.
    EXPECT_EQ(at(15, 13), state.fillLower);
    EXPECT_EQ(at(20, 8), state.track);
    EXPECT_EQ(at(4, 10), (Colour{0, 0, 0, 0}));
    EXPECT_EQ(at(27, 10), (Colour{0, 0, 0, 0}));
}

} // namespace
} // namespace tidewell
