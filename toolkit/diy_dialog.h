#pragma once

#include "canvas.h"
#include "diy_button.h"
#include "window.h"

#include <memory>
#include <string>
#include <vector>

namespace tidewell {

// The base of every skinned top-level window: white client, the caption band around it, the dialog font,
// buttons that report clicks through OnControlClicked. Enter does nothing; Escape and the close request reach
// OnCancel.
class CDiyDialog : public Window {
public:
    CDiyDialog();
    ~CDiyDialog() override;

    // Runs the dialog modally at the given window rectangle (top-level, screen coordinates).
    int DoModal(const Rect& windowRect, Window* owner = nullptr);

    void SetCaptionText(std::u16string_view text);
    const std::u16string& CaptionText() const { return caption_; }

    CDiyButton* AddButton(const Rect& rect, std::u16string_view text, unsigned id);
    const std::vector<std::unique_ptr<CDiyButton>>& Buttons() const { return buttons_; }

    const Font& DialogFont() const { return dialogFont_; }

    // Band sizes around the client: right, top, left, bottom.
    struct BorderSizes {
        int right = 0, top = 0, left = 0, bottom = 0;
    };
    BorderSizes GetBorderSizes() const;

    // Resizes the window so that its client area gets the given size; the top-left corner stays.
    void SetClientSize(Size client);
    // Places the window in the middle of the screen's work area, keeping its size.
    void CentreOnWorkArea();

protected:
    // Hooks for derived windows; a button made with AddButton calls OnControlClicked with its id.
    virtual void OnReservedHook1(int) {}
    virtual void OnReservedHook2(int) {}
    virtual void OnReservedHook3(int, int) {}
    virtual void OnControlClicked(unsigned id) { (void)id; }
    virtual void OnReservedHook5(int) {}

    void OnOK() override {}
    void OnSize(Size size) override;
    void OnPaint(Canvas& canvas, const Rect& dirty) override;
    void OnNcPaint(Canvas& canvas, const Rect& dirty) override;
    void OnNcMouseDown(MouseButton button, Point inWindow) override;

private:
    std::u16string caption_;
    Font dialogFont_;
    Font captionFont_;
    std::vector<std::unique_ptr<CDiyButton>> buttons_;
};

} // namespace tidewell
