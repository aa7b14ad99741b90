// Shows a skinned dialog with the tab strip and two edit boxes in the built-in skin, and in "menu" mode the
// first box's open context menu, so that a person or a desktop test can look at them. Builds the skin in the
// given work folder. Writes "left top width height" of the dialog, of the tab strip and, when it is open,
// of the menu into the ready file once everything is on screen.
#include "application.h"
#include "builtin_skin.h"
#include "diy_dialog.h"
#include "diy_edit.h"
#include "files.h"
#include "input_simulation.h"
#include "line_edit.h"
#include "skin_manager.h"
#include "tab_lable.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace tidewell {
namespace {

class Page : public CDiyDialog {
public:
    using CDiyDialog::CDiyDialog;

protected:
    void OnPaint(Canvas& canvas, const Rect& dirty) override {
        CDiyDialog::OnPaint(canvas, dirty);
        canvas.DrawText(DialogTextFont(), Point{24, 66}, u"主机:", Colour{50, 50, 50});
        canvas.DrawText(DialogTextFont(), Point{24, 106}, u"密码:", Colour{50, 50, 50});
    }
    void OnClose() override {}
};

int Run(const std::string& mode, const std::string& readyPath, const std::string& workFolder) {
    SkinManager skin;
    if (!CreateFolderTree(workFolder) || OpenOrBuildSkin(skin, workFolder, true) != SkinStart::Built)
        return 3;

    Page page(skin);
    WindowOptions options;
    options.rect = Rect::FromSize(40, 40, 532, 250);
    page.Create(options);
    page.SetCaptionText(u"Tidewell");
    page.Show();

    CManagerLable strip;
    strip.Create(Rect::FromSize(1, 10, 518, 30), page);
    strip.Engine().SetSkin(skin);
    strip.Engine().LoadStyle();
    for (const char16_t* caption : {u"关于我们", u"数据库恢复", u"数据库备份", u"连接参数"})
        strip.AddItem(caption, 0, false, false, true);

    CQuilletEditBox host(skin);
    host.CreateEdit(Rect::FromSize(80, 60, 250, 26), page);
    host.SetEditText(u"Localhost");
    CQuilletEditBox password(skin);
    password.CreateEdit(Rect::FromSize(80, 100, 250, 26), page);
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
        // On the field, right of its text: the menu's see-through corner then lies over the plain field.
        SimulateMouseClick(page, Point{80 + 200, 60 + 16}, MouseButton::Right);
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
        Point s = strip.ClientToScreen(Point{0, 0});
        ready << s.x << ' ' << s.y << ' ' << strip.ClientSize().width << ' ' << strip.ClientSize().height
              << '\n';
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
    if (argc < 4)
        return 2;
    tidewell::Application app(argc, argv);
    return tidewell::Run(argv[1], argv[2], argv[3]);
}
