/*
 * Checks the text, colour, path and rectangle helpers against fixed answers. Most tests walk a
 * table of rows and put the row's name or input in the failure message, so a new case is usually
 * just a new row. The tests share no state. NextLine is the one helper here that carries something
 * from call to call: it moves the position its caller passes in, and the caller must hand the same
 * variable back to get the following line.
 */
#include "geometry.h"
#include "helpers.h"
#include "program_run.h"
#include "text.h"

#include <gtest/gtest.h>
#include <vector>

namespace tidewell {
namespace {

TEST(NextLine, SkipsBlankLinesAndEndsWithTheEmptyLine) {
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<std::u16string> lines;
    };
    const Case cases[] = {
        {"blank line inside", u"a\r\n\r\nb", {u"a", u"b"}},
        {"trailing CR LF", u"one\r\ntwo\r\n", {u"one", u"two"}},
        {"leading blank lines", u"\r\n\r\nx", {u"x"}},
        {"no CR LF", u"single", {u"single"}},
        {"only blank lines", u"\r\n\r\n", {}},
        {"lone CR stays in the line", u"a\rb\r\nc", {u"a\rb", u"c"}},
    };
    for (const Case& c : cases) {
        int position = 0;
        std::vector<std::u16string> got;
        // The bound keeps a NextLine that no longer moves the position from hanging the test; it
        // then fails on the collected list. No row has more than two lines, so ten turns are
        // plenty.
        for (int guard = 0; guard < 10; ++guard) {
            std::u16string line = NextLine(c.text, position);
            // An empty result can serve as the end mark because blank lines are skipped:
            // "a\r\n\r\nb" gives "a", then "b", then empty.
            if (line.empty())
                break;
            got.push_back(line);
        }
        EXPECT_EQ(got, c.lines) << c.name;
        // The end has to be stable, so one more call after it still returns empty.
        EXPECT_TRUE(NextLine(c.text, position).empty()) << c.name;
    }
}

TEST(NextLine, PositionMinusOneOrPastTheEndReturnsEmptyAndKeepsThePosition) {
    int position = -1;
    EXPECT_TRUE(NextLine(u"abc", position).empty());
    EXPECT_EQ(position, -1);
    // 7 lies beyond the three code units of the text. Neither this nor -1 is pulled back into
    // range.
    position = 7;
    EXPECT_TRUE(NextLine(u"abc", position).empty());
    EXPECT_EQ(position, 7);
}

TEST(HlsToRgb, ClassicModelOnThe240Scale) {
    struct Case {
        const char* name;
        int h, l, s;
        // Red is in the lowest byte and blue in the highest, so pure red is 0x0000FF. In the
        // toolkit row hue 108 lies 28/40 of the way from green (80) to cyan (120): green is
        // largest at 0xAA, red smallest at 0x9A, and blue falls between at 0xA5.
        unsigned rgb;
    };
    const Case cases[] = {
        {"saturation 0 is white even when dark", 0, 0, 0, 0xFFFFFF},
        {"saturation 0 at mid lightness", 120, 120, 0, 0xFFFFFF},
        {"pure red", 0, 120, 240, 0x0000FF},
        {"pure green", 80, 120, 240, 0x00FF00},
        {"pure blue", 160, 120, 240, 0xFF0000},
        {"black with saturation", 0, 0, 240, 0x000000},
        {"white with saturation", 0, 240, 240, 0xFFFFFF},
        // The toolkit's base colour: hue 108, saturation 21, luminance 153.
        {"toolkit base", 108, 153, 21, 0xA5AA9A},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HlsToRgb(c.h, c.l, c.s), c.rgb) << c.name << std::hex << " got " << HlsToRgb(c.h, c.l, c.s);
}

TEST(ShortenToFit, DropsWholeCharactersAndKeepsSurrogatePairsTogether) {
    // Each code unit is 10 pixels wide; a text fits in 50.
    auto fits = [](std::u16string_view t) { return t.size() * 10 <= 50; };
    // With "abcd" in front the pair makes six units, one too many. Cutting one unit would fit but
    // leave half a character, so both go and four units remain.
    const std::u16string pair = u"\U0001F600"; // two code units, one character
    struct Case {
        const char* name;
        std::u16string text;
        // The suffix counts towards the width: "ab..." is five units. A suffix that is too wide by
        // itself, such as six dots, gives an empty text and not a cut suffix.
        std::u16string suffix;
        std::u16string shown;
    } const cases[] = {
        {"fits as it is", u"abcde", u"...", u"abcde"},
        {"shortened with the suffix", u"abcdefgh", u"...", u"ab..."},
        {"shortened without a suffix", u"abcdefgh", u"", u"abcde"},
        {"a pair is never split", u"abcd" + pair + u"x", u"", u"abcd"},
        {"a pair that fits stays whole", u"abc" + pair + u"xy", u"", u"abc" + pair},
        {"nothing fits", u"abcdefgh", u"......", u""},
        {"empty", u"", u"...", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortenToFit(c.text, c.suffix, fits), c.shown) << c.name;
    // The result is the length that remains, not the text: four units less a pair leave 2, and
    // three less a plain character also leave 2.
    EXPECT_EQ(WithoutLastCharacter(u"ab" + pair), 2u);
    EXPECT_EQ(WithoutLastCharacter(u"abc"), 2u);
}

TEST(ProgramLayout, InternalProgramsLieInLibexecWhenInstalledAndBesideInABuildTree) {
    struct Case {
        const char* program;
        bool installed;
        const char* feeder;
    };
    // The folder holding the program must be named exactly "bin"; what stands before it is the
    // prefix for libexec. For "/bin/tidewell-cli" that prefix is empty, which gives
    // "/libexec/tidewell".
    const Case cases[] = {
        {"/usr/bin/tidewell-cli", true, "/usr/libexec/tidewell/tidewell-feed"},
        {"/opt/tw/usr/bin/tidewell", true, "/opt/tw/usr/libexec/tidewell/tidewell-feed"},
        {"/home/a/src/build/test/app/tidewell-cli", false, "/home/a/src/build/test/app/tidewell-feed"},
        // A folder whose name only ends in "bin" is no installation.
        {"/home/a/cabin/tidewell", false, "/home/a/cabin/tidewell-feed"},
        {"/bin/tidewell-cli", true, "/libexec/tidewell/tidewell-feed"},
    };
    for (const Case& c : cases) {
        ProgramLayout layout(c.program);
        EXPECT_EQ(layout.Installed(), c.installed) << c.program;
        EXPECT_EQ(layout.InternalProgram("tidewell-feed"), c.feeder) << c.program;
    }
}

TEST(KeptInside, MovesARectangleTheLeastWayIntoTheArea) {
    // These are edges, while FromSize takes a position and a size. A rectangle at 807 that is 581
    // wide ends at 1388, 108 past the right edge, so it moves left to 699.
    const Rect area{0, 30, 1280, 800};
    struct Case {
        const char* name;
        Rect rect;
        Rect kept;
    };
    // The size stays as it was in each row. Where the rectangle is too large, the left and top
    // edges win: lining up 1500 pixels with the right edge would put the left one at -220, so it
    // goes to 0.
    const Case cases[] = {
        {"inside stays", Rect::FromSize(100, 100, 400, 200), Rect::FromSize(100, 100, 400, 200)},
        {"past the right edge", Rect::FromSize(807, 100, 581, 200), Rect::FromSize(699, 100, 581, 200)},
        {"past the bottom", Rect::FromSize(100, 700, 400, 200), Rect::FromSize(100, 600, 400, 200)},
        {"past both", Rect::FromSize(1200, 750, 400, 200), Rect::FromSize(880, 600, 400, 200)},
        {"above the top (a panel)", Rect::FromSize(100, 0, 400, 200), Rect::FromSize(100, 30, 400, 200)},
        {"left of the left edge", Rect::FromSize(-50, 100, 400, 200), Rect::FromSize(0, 100, 400, 200)},
        {"wider than the area: at its left", Rect::FromSize(300, 100, 1500, 200),
         Rect::FromSize(0, 100, 1500, 200)},
        {"taller than the area: at its top", Rect::FromSize(100, 300, 400, 900),
         Rect::FromSize(100, 30, 400, 900)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeptInside(c.rect, area), c.kept) << c.name;
}

} // namespace
} // namespace tidewell
