#pragma once

#include "canvas.h"
#include "diy_button.h"
#include "diy_skin_draw.h"
#include "plain_menu.h"
#include "window.h"

#include <memory>
#include <string>
#include <vector>

namespace tidewell {

// Presses the visible button whose access letter an Alt+letter key names; false when none does.
bool PressAccessKey(const std::vector<std::unique_ptr<CDiyButton>>& buttons, const KeyEvent& key);

// The base of every skinned top-level window: a frame painted from the skin by its painter, a white client,
// the dialog fonts, buttons that report clicks through OnControlClicked, and the system menu (right click in
// the caption, Alt+Space). Enter does nothing; Escape and the close request reach OnCancel.
class CDiyDialog : public Window {
public:
    // The system menu's own commands besides the painter's 16, 17 and 18.
    static constexpr int kCloseCommand = 0xF060;

    // The dialog takes its frame, fonts and pictures from the skin, which must outlive it.
    explicit CDiyDialog(SkinService& skin);
    ~CDiyDialog() override;

    // Runs the dialog modally at the given window rectangle (screen coordinates).
    int DoModal(const Rect& windowRect, Window* owner = nullptr);

    SkinService& Skin() const { return skin_; }
    CDialogSkinDraw& Painter() { return *painter_; }
    const CDialogSkinDraw& Painter() const { return *painter_; }
    void SetCaptionText(std::u16string_view text);

    CDiyButton* AddButton(const Rect& rect, std::u16string_view text, unsigned id);
    const std::vector<std::unique_ptr<CDiyButton>>& Buttons() const { return buttons_; }

    // The font of the dialogs' own text, and the same face at the skin's size for antialiased text.
    const Font& DialogFont() const { return dialogFont_; }
    const Font& DialogTextFont() const { return dialogTextFont_; }

    // Resizes the window so that its client area grows by the frame sizes around the given size, keeping its
    // top-left corner unless that would carry it past the work area of its owner's screen.
    void SetClientSize(Size client);
    // Where a dialog of the given window size opens for its owner: at the top-left corner of the owner's
    // client area, as a dialog without a position of its own does; centred on the work area without one.
    // DoModal then moves it inside the work area of the owner's screen.
    static Rect PlaceForOwner(Window* owner, Size windowSize);
    // The top-level window that the window lies in.
    static Window* TopLevelOf(Window* window);

    void AddSystemMenuEntry(int command, std::u16string_view text);
    void AddSystemMenuSeparator();
    std::vector<PlainMenuEntry> SystemMenuEntries() const;
    void ShowSystemMenu(Point screen);
    // A system command, as a choice from the system menu makes it.
    void SendSystemCommand(int command) { OnSysCommand(command); }

protected:
    // A button made with AddButton calls this with its id.
    virtual void OnControlClicked(unsigned id) { (void)id; }
    // A system command; the default carries out the painter's and the close command.
    virtual void OnSysCommand(int command);

    // Skinned dialogs lose the system menu here; the main window keeps it.
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCreate() override;
    void OnSize(Size size) override;
    void OnPaint(Canvas& canvas, const Rect& dirty) override;
    void OnNcPaint(Canvas& canvas, const Rect& dirty) override;
    void OnNcMouseMove(Point inWindow) override;
    void OnNcMouseLeave() override;
    void OnNcMouseDown(MouseButton button, Point inWindow) override;
    bool OnKeyDown(const KeyEvent& key) override;

private:
    SkinService& skin_;
    std::unique_ptr<CDialogSkinDraw> painter_;
    Font dialogFont_;
    Font dialogTextFont_;
    std::vector<std::unique_ptr<CDiyButton>> buttons_;
    // System menu: the painter's items, then the entries added here; without it (the message box, the
    // wait prompt) neither Alt+Space nor a right click opens anything.
    bool hasSystemMenu_ = true;
    std::vector<PlainMenuEntry> extraMenuEntries_;
    Rect workArea_; // of the owner's screen while the dialog runs modally; empty before
};

// The base of every skinned child window: a white background and buttons that report to OnControlClicked.
class CDiyWnd : public Window {
public:
    CDiyWnd();
    ~CDiyWnd() override;

    bool CreateSkinned(Window& parent, const Rect& rect, unsigned id);

    CDiyButton* AddButton(const Rect& rect, std::u16string_view text, unsigned id);
    const std::vector<std::unique_ptr<CDiyButton>>& Buttons() const { return buttons_; }

protected:
    virtual void OnControlClicked(unsigned id) { (void)id; }

    void OnPaint(Canvas& canvas, const Rect& dirty) override;
    // Alt+letter presses the button of that access letter.
    bool OnKeyDown(const KeyEvent& key) override;

private:
    unsigned controlId_ = 0;
    std::vector<std::unique_ptr<CDiyButton>> buttons_;
};

} // namespace tidewell
