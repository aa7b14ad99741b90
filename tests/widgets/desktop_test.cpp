#include "desktop.h"
#include "geometry.h"
#include "image_codec.h"
#include "process.h"
#include "test_support.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace tidewell {
namespace {

using namespace test;

// The gallery on a real X server without a compositor: the menu shapes itself with its alpha channel.
class GalleryOnDesktop : public testing::Test {
protected:
    void SetUp() override {
        if (!desktop_.IsReady())
            GTEST_SKIP() << "Xvfb is not available";
        desktop_.ServeChildPrograms();
    }

    // Runs the gallery, takes the screenshot and crops it to the rectangles it reports.
    std::vector<Rect> Shoot(const std::string& mode, DecodedImage& screen) {
        std::string ready = folder_ / ("ready-" + mode);
        std::string work = folder_ / ("work-" + mode);
        auto gallery =
            ChildProcess::Start({BinaryDir() + "/tests/widgets/tidewell_widget_gallery", mode, ready, work});
        EXPECT_TRUE(gallery);
        EXPECT_TRUE(WaitForPath(ready, kDesktopWaitMs))
            << "the gallery ended with " << gallery->ExitStatus().value_or(-1);
        std::string shot = folder_ / (mode + ".png");
        EXPECT_TRUE(desktop_.SaveScreenshot(shot));
        ::kill(gallery->Pid(), SIGTERM);
        WaitForExit(*gallery, 5000);
        std::ifstream in(ready);
        std::vector<Rect> rects;
        int x, y, w, h;
        while (in >> x >> y >> w >> h)
            rects.push_back(Rect::FromSize(x, y, w, h));
        std::string bytes = ReadFile(shot);
        EXPECT_TRUE(DecodePicture(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), screen));
        // Kept in the build tree for the README's pictures.
        Rect all = rects.empty() ? Rect{} : rects[0];
        for (const Rect& r : rects)
            all = Rect{std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
                       std::max(all.bottom, r.bottom)};
        desktop_.Run("convert '" + shot + "' -crop " + std::to_string(all.Width()) + "x" +
                     std::to_string(all.Height()) + "+" + std::to_string(all.left) + "+" +
                     std::to_string(all.top) + " +repage '" + BinaryDir() + "/widgets-" + mode + ".png'");
        return rects;
    }

    static Colour At(const DecodedImage& image, int x, int y) {
        const std::uint8_t* p = image.pixels.data() + (std::size_t(y) * image.width + x) * 4;
        return Colour{p[2], p[1], p[0], p[3]};
    }

    VirtualDesktop desktop_;
    TempFolder folder_;
};

TEST_F(GalleryOnDesktop, TheTabStripReachesTheScreen) {
    DecodedImage screen;
    std::vector<Rect> rects = Shoot("tabs", screen);
    ASSERT_EQ(rects.size(), 2u);
    Rect strip = rects[1];
    // The upper base line runs under the tabs, opened under the selected first one.
    int lineY = strip.top + 27;
    EXPECT_EQ(At(screen, strip.left + 450, lineY), (Colour{122, 166, 199, 255}));
    EXPECT_EQ(At(screen, strip.left + 20, lineY), (Colour{255, 255, 255, 255}));
    EXPECT_EQ(At(screen, strip.left + 20, lineY + 1), (Colour{255, 255, 255, 255})) << "the lower line";
}

TEST_F(GalleryOnDesktop, TheOpenMenuShowsItsOpaquePartsOnly) {
    DecodedImage screen;
    std::vector<Rect> rects = Shoot("menu", screen);
    ASSERT_EQ(rects.size(), 3u);
    Rect menu = rects[2];
    // The highlighted second item's fill; where the picture is transparent the page behind shows.
    EXPECT_EQ(At(screen, menu.right - 20, menu.top + 5 + 26 + 12), (Colour{239, 249, 238, 255}));
    EXPECT_EQ(At(screen, menu.left, menu.top), (Colour{255, 255, 255, 255}));
}

} // namespace
} // namespace tidewell
