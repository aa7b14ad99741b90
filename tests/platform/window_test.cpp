/*
 * Drives a Window subclass with simulated input, timers and close requests, and checks what its
 * handlers recorded. Input goes through the simulation functions into Probe's overrides, which
 * write to public fields the tests read afterwards. Events are handled only while ProcessEvents or
 * DoModal runs, so the tests pump the loop or schedule their action before entering it.
 */
#include "application.h"
#include "input_simulation.h"
#include "window.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace tidewell {
namespace {

// A window with a 10-pixel band all round, recording what reaches it.
class Probe : public Window {
public:
    std::vector<std::string> events;
    int timerTicks = 0;
    int okCalls = 0, cancelCalls = 0;

protected:
    // The size is that of the whole window: 120 by 80 gives a client area from 10,10 to 110,70.
    void OnSize(Size s) override { SetClientRect(Rect{10, 10, s.width - 10, s.height - 10}); }
    void OnPaint(Canvas& c, const Rect& dirty) override { c.FillRect(dirty, Colour{255, 255, 255}); }
    // This fills the whole extent, client area included, so the white from OnPaint has to end up
    // on top of it.
    void OnNcPaint(Canvas& c, const Rect&) override {
        c.FillRect(Rect{0, 0, c.Extent().width, c.Extent().height}, Colour{0, 0, 255});
    }
    void OnMouseDown(MouseButton, Point p, KeyModifiers) override {
        events.push_back("client " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    void OnNcMouseDown(MouseButton, Point p) override {
        events.push_back("band " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    void OnNcMouseLeave() override { events.push_back("band leave"); }
    void OnMouseEnter() override { events.push_back("client enter"); }
    void OnTimer(int id) override {
        // The id is tested first, so other timers do not count. The third tick kills the timer
        // from inside its own handler.
        if (id == 100 && ++timerTicks == 3)
            KillTimer(100);
    }
    void OnOK() override {
        // Counts first, then hands on to the base class, so that a modal run still ends as it does
        // for a plain Window.
        ++okCalls;
        Window::OnOK();
    }
    void OnCancel() override {
        ++cancelCalls;
        Window::OnCancel();
    }
};

WindowOptions At(int x, int y, int w, int h) {
    WindowOptions o;
    o.rect = Rect::FromSize(x, y, w, h);
    return o;
}

TEST(Window, ClientAndBandAreSeparate) {
    Probe w;
    ASSERT_TRUE(w.Create(At(50, 50, 120, 80)));
    w.Show();
    Application::ProcessEvents(50);
    EXPECT_EQ(w.ClientRect(), (Rect{10, 10, 110, 70}));
    Window::Pixels pixels = w.Grab();
    EXPECT_EQ(pixels.At(5, 5), (Colour{0, 0, 255}));
    EXPECT_EQ(pixels.At(60, 40), (Colour{255, 255, 255}));

    // The point is relative to the client area; in window coordinates 3,4 would lie in the band.
    SimulateMouseClick(w, Point{3, 4});
    SimulateBandClick(w, Point{2, 2});
    // Probe records nothing for this move, but it puts the pointer in the band, so the next move
    // reports leaving the band before entering the client area.
    SimulateBandMouseMove(w, Point{2, 2});
    SimulateMouseMove(w, Point{20, 20});
    EXPECT_EQ(w.events, (std::vector<std::string>{"client 3,4", "band 2,2", "band leave", "client enter"}));
}

TEST(Window, TimersRunUntilKilled) {
    Probe w;
    ASSERT_TRUE(w.Create(At(0, 0, 50, 50)));
    w.SetTimer(100, 10);
    EXPECT_TRUE(w.HasTimer(100));
    for (int i = 0; i < 100 && w.HasTimer(100); ++i)
        Application::ProcessEvents(10);
    EXPECT_EQ(w.timerTicks, 3);
    EXPECT_FALSE(w.HasTimer(100));
}

TEST(Window, ModalRunEndsThroughEnterEscapeAndTheCloseRequest) {
    struct Case {
        const char* name;
        std::function<void(Window&)> answer;
        int result, ok, cancel;
    } const cases[] = {
        {"enter", [](Window& w) { SimulateKey(w, Key::Enter); }, 1, 1, 0},
        {"escape", [](Window& w) { SimulateKey(w, Key::Escape); }, 2, 0, 1},
        {"close request", [](Window& w) { SimulateCloseRequest(w); }, 2, 0, 1},
    };
    for (const Case& c : cases) {
        Probe w;
        // DoModal blocks until the window is answered, so the answer is scheduled beforehand and
        // runs inside the modal loop.
        Application::RunLater(20, [&] { c.answer(w); });
        EXPECT_EQ(w.DoModal(At(10, 10, 100, 100)), c.result) << c.name;
        EXPECT_EQ(w.okCalls, c.ok) << c.name;
        EXPECT_EQ(w.cancelCalls, c.cancel) << c.name;
        EXPECT_FALSE(w.IsCreated()) << c.name;
    }
}

TEST(Window, CloseRequestFromAnotherThreadReachesTheModalLoop) {
    Probe w;
    std::atomic<bool> posted{false};
    std::thread worker;
    Application::RunLater(10, [&] {
        // Starting the thread from the loop itself makes sure the request meets a modal run
        // already under way.
        worker = std::thread([&] {
            w.PostClose();
            posted = true;
        });
    });
    EXPECT_EQ(w.DoModal(At(10, 10, 100, 100)), 2);
    // DoModal may return between PostClose and the line that sets posted, so the flag is read only
    // after the join.
    worker.join();
    EXPECT_TRUE(posted);
}

TEST(Window, RegionShapesTheWindow) {
    Probe w;
    ASSERT_TRUE(w.Create(At(0, 0, 40, 40)));
    // Cuts a 3 by 3 notch from the top left corner: 1,1 falls in it, while 20,1 in the same row
    // stays.
    Region shape = Region(Rect{0, 0, 40, 40}).Subtracted(Region(Rect{0, 0, 3, 3}));
    w.SetWindowRegion(shape);
    EXPECT_FALSE(w.WindowRegion().Contains(Point{1, 1}));
    EXPECT_TRUE(w.WindowRegion().Contains(Point{20, 1}));
    w.SetWindowRegion(Region());
    EXPECT_TRUE(w.WindowRegion().IsEmpty());
}

} // namespace
} // namespace tidewell
