// The toolkit's gallery: the message box, the wait prompt and a row of buttons with the real built-in skin,
// for looking at them, and for writing each as a PNG (tidewell-gallery --write DIR). Not installed.
#include "application.h"
#include "builtin_skin.h"
#include "diy_dialog.h"
#include "files.h"
#include "image_codec.h"
#include "message_box.h"
#include "skin_manager.h"
#include "task_prompt.h"
#include "text.h"
#include "tidewell_version.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

using namespace tidewell;

namespace {

// Set once in main before a window opens. It also picks the shorter sleeps in PromptRoutine and
// decides whether windows close themselves.
std::string outputFolder; // empty: show the windows to a person

// The window's pixels with everything outside its shape made transparent, as the desktop shows it.
bool WritePicture(const Window& window, const std::string& name) {
    Window::Pixels pixels = window.Grab();
    Region shape = window.WindowRegion();
    // An empty region is taken as a window without a shape, and its pixels stay as grabbed. Pixels
    // are four bytes each with alpha last: in a picture 100 wide, x 2, y 1 has its alpha at (1 *
    // 100 + 2) * 4 + 3 = 411.
    if (!shape.IsEmpty())
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
                if (!shape.Contains(Point{x, y}))
                    pixels.bgra[(static_cast<size_t>(y) * pixels.width + x) * 4 + 3] = 0;
    std::vector<std::uint8_t> png;
    if (!EncodePng(pixels.bgra, static_cast<std::uint32_t>(pixels.width),
                   static_cast<std::uint32_t>(pixels.height), png))
        return false;
    std::string path = outputFolder + "/" + name;
    bool ok = WriteFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), 0644);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", path.c_str());
    return ok;
}

// Writes the innermost message box once it is up, then answers it; a person answers it themselves.
void CaptureMessage(const std::string& name) {
    if (outputFolder.empty())
        return;
    // Has to be armed before the box is shown, because ShowMessage holds main until the box is
    // answered. The name is captured by value since this function has returned by the time the
    // timer fires.
    Application::RunLater(300, [name] {
        if (CDiyMessageBox* box = CDiyMessageBox::Active()) {
            WritePicture(*box, name);
            box->SendSystemCommand(CDiyDialog::kCloseCommand);
        }
    });
}

// Sleeps total 150 + 300 + 400 = 850 ms when writing pictures and 1200 + 1500 + 400 = 3100 ms for
// a person. The text changes at 150 ms, so main's capture, armed with 300, falls between the
// change and the close request.
void PromptRoutine(CTaskPromptWnd& prompt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(outputFolder.empty() ? 1200 : 150));
    prompt.SetLine(u"正在检测数据库连接...");
    std::this_thread::sleep_for(std::chrono::milliseconds(outputFolder.empty() ? 1500 : 300));
    prompt.MarkClosable();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    prompt.RequestClose();
}

class ButtonRow : public CDiyDialog {
public:
    using CDiyDialog::CDiyDialog;

protected:
    bool OnInitDialog() override {
        CDiyDialog::OnInitDialog();
        SetCaptionText(u"MySQL - 数据库备份、恢复工具 - 按钮");
        const char16_t* texts[] = {u"浏览(B)", u"开始备份数据库", u"确定", u"取消(否)"};
        int x = 20;
        for (unsigned id = 0; id < 4; ++id) {
            // The next position is read back from the button instead of adding 60, so a button
            // that comes out wider still leaves its gap of 14. One that stays 60 wide from x 20
            // ends at 80, and the next starts at 94.
            CDiyButton* b = AddButton(Rect::FromSize(x, 30, 60, 24), texts[id], id + 1);
            x = b->WindowRect().right + 14;
        }
        if (!outputFolder.empty())
            Application::RunLater(300, [this] {
                // The picture comes first, because EndModal lets DoModal return. Capturing this
                // holds up as main keeps the dialog on its stack until then.
                WritePicture(*this, "gallery-buttons.png");
                EndModal(0);
            });
        return true;
    }
    void OnCancel() override { EndModal(0); }
    void OnControlClicked(unsigned) override { EndModal(0); }
};

} // namespace

int main(int argc, char** argv) {
    if (PrintVersionIfAsked(argc, argv, "tidewell-gallery"))
        return 0;
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
        outputFolder = argv[2];
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: tidewell-gallery [--write DIR]\n");
        return 2;
    }
    Application platform(argc, argv);
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/tidewell-gallery.XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return 1;
    std::string folder = std::string(pattern) + "/";
    // The skin is built into the temporary folder, so no installed store is touched. A failure is
    // reported but does not stop the run.
    SkinManager skin;
    if (OpenOrBuildSkin(skin, folder) == SkinStart::Unopened)
        std::fprintf(stderr, "the built-in skin could not be built; the windows show without it\n");

    CaptureMessage("gallery-notice.png");
    ShowMessage(skin, u"数据备份已经完成!", kMessageNotice);
    CaptureMessage("gallery-question.png");
    ShowMessage(skin, u"目标数据库\"shop_copy\"已经存在, 恢复操作将覆盖其中的数据!\r\n是否继续?",
                kMessageQuestion);
    CaptureMessage("gallery-long-message.png");
    ShowMessage(
        skin,
        u"数据备份失败!\r\nmysqldump: Got error: 1045: Access denied for user 'backup'@'localhost' (using "
        u"password: YES) when trying to connect",
        kMessageNotice);
    if (!outputFolder.empty())
        Application::RunLater(300, [] {
            if (CTaskPromptWnd* prompt = CTaskPromptWnd::Active())
                WritePicture(*prompt, "gallery-wait-prompt.png");
        });
    CTaskPromptWnd prompt(skin);
    prompt.Run(u"检测数据库连接", PromptRoutine);

    ButtonRow row(skin);
    Rect work = ScreenWorkArea();
    // Centred in the work area: with left 0 and width 1920, the row starts at (1920 - 440) / 2 =
    // 740.
    row.DoModal(
        Rect::FromSize(work.left + (work.Width() - 440) / 2, work.top + (work.Height() - 120) / 2, 440, 120));

    // The stores live in the temporary folder, so they are closed before the tree is deleted.
    skin.CloseStores();
    DeleteFolderTree(folder, false);
    return 0;
}
