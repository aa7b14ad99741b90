// Shows a tab strip and two edit boxes with the built-in pictures, and in "menu" mode the first box's open
// context menu, so that a person or a desktop test can look at them. Writes "left top width height" of the
// page, and of the menu when it is open, into the ready file once everything is on screen.
#include "application.h"
#include "diy_edit.h"
#include "input_simulation.h"
#include "line_edit.h"
#include "tab_lable.h"
#include "widget_fixtures.h"

#include <fstream>
#include <string>

namespace tidewell {
namespace {

class Page : public Window {
protected:
    void OnPaint(Canvas& canvas, const Rect& dirty) override {
        canvas.FillRect(dirty, Colour{255, 255, 255});
        Size size = ClientSize();
        Colour edge{154, 170, 165};
        canvas.DrawLine(Point{0, 0}, Point{size.width - 1, 0}, edge);
        canvas.DrawLine(Point{size.width - 1, 0}, Point{size.width - 1, size.height - 1}, edge);
        canvas.DrawLine(Point{size.width - 1, size.height - 1}, Point{0, size.height - 1}, edge);
        canvas.DrawLine(Point{0, size.height - 1}, Point{0, 0}, edge);
        Font font(u"Arial", 13, FontOptions{.antialias = true});
        canvas.DrawText(font, Point{24, 68}, u"主机:", Colour{50, 50, 50});
        canvas.DrawText(font, Point{24, 108}, u"密码:", Colour{50, 50, 50});
    }
};

int Run(const std::string& mode, const std::string& readyPath) {
    auto lableSkin = test::LableSkin::BuiltIn();
    auto menuSkin = std::make_shared<test::MenuSkin>();
    Page page;
    WindowOptions options;
    options.rect = Rect::FromSize(40, 40, 520, 230);
    page.Create(options);
    page.SetTitle(u"Tidewell widgets");
    page.Show();

    CManagerLable strip;
    strip.Create(Rect::FromSize(1, 10, 518, 30), page);
    test::LableSkin::Install(lableSkin, strip.Engine());
    strip.Engine().LoadStyle();
    for (const char16_t* caption : {u"关于我们", u"数据库恢复", u"数据库备份", u"连接参数"})
        strip.AddItem(caption, 0, false, false, true);

    CQuilletEditBox host(test::MenuSkin::LookUps(menuSkin));
    host.CreateEdit(Rect::FromSize(80, 62, 250, 26), page);
    host.SetEditText(u"Localhost");
    CQuilletEditBox password(test::MenuSkin::LookUps(menuSkin));
    password.CreateEdit(Rect::FromSize(80, 102, 250, 26), page);
    password.SetPasswordMode(true);
    password.SetEditText(u"secret");

    page.Activate();
    Application::ProcessEvents(500);
    const LableItem& hovered = *strip.Engine().Item(2);
    SimulateMouseMove(strip, Point{(hovered.left + hovered.right) / 2, hovered.top + 14});
    Rect menuRect;
    if (mode == "menu") {
        SetClipboard(u"");
        host.SetFocus();
        Application::ProcessEvents(200);
        host.Field().SetSelection(0, 5);
        SimulateMouseClick(page, Point{80 + 60, 62 + 16}, MouseButton::Right);
        Application::ProcessEvents(200);
        if (CDiyMenu* menu = host.ContextMenu()) {
            SimulateMouseMove(*menu, Point{60, menu->Items()[1].top + 10});
            menuRect = menu->ScreenRect();
        }
    }
    Application::ProcessEvents(1000);
    {
        Rect r = page.WindowRect();
        std::ofstream ready(readyPath + ".part");
        ready << r.left << ' ' << r.top << ' ' << r.Width() << ' ' << r.Height() << '\n';
        if (!menuRect.IsEmpty())
            ready << menuRect.left << ' ' << menuRect.top << ' ' << menuRect.Width() << ' '
                  << menuRect.Height() << '\n';
    }
    std::rename((readyPath + ".part").c_str(), readyPath.c_str());
    // Stays on screen until the one who looks ends it.
    for (int i = 0; i < 600; ++i)
        Application::ProcessEvents(100);
    return 0;
}

} // namespace
} // namespace tidewell

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    tidewell::Application app(argc, argv);
    return tidewell::Run(argv[1], argv[2]);
}
