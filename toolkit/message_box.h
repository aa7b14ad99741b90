#pragma once

#include "diy_dialog.h"
#include "message_layout.h"
#include "message_types.h"

#include <string>
#include <string_view>

namespace tidewell {

inline constexpr char16_t kMessageCaption[] = u"MySQL - 数据库备份、恢复工具";

// Message types: 0 or 2 a notice with "确定"; 1 a question with "确定(是)" and "取消(否)"; 3 the same
// question with "取消(否)" as its default button.

// The one message call: modal; returns 1 for a notice, 6 (yes) or 7 (no, or closed any other way) for a
// question (types 1 and 3), 0 for any other type. The box is drawn from the given skin and opens at its owner
// (the window the owner lies in), or in the middle of the screen without one.
int ShowMessage(SkinService& skin, std::u16string_view text, int type, Window* owner = nullptr);

// The message box behind ShowMessage.
class CDiyMessageBox : public CDiyDialog {
public:
    // The box's results, which are also its buttons' ids.
    enum Result : int { kConfirmed = 3, kNo = 4, kYes = 5 };

    explicit CDiyMessageBox(SkinService& skin);
    ~CDiyMessageBox() override;

    // Runs the box; returns 3 (confirmed), 5 (yes) or 4 (no or cancelled).
    int Show(std::u16string_view text, int type, Window* owner = nullptr);
    // What ShowMessage answers for a box of that type that ended with that result.
    static int AnswerFor(int type, int result);
    // Closes the open box as Escape does.
    void Dismiss() { OnCancel(); }

    const MessageLayout& Layout() const { return layout_; }
    const std::u16string& Text() const { return text_; }
    int Type() const { return type_; }

    // The innermost message box that is open now, for tests and automation; none when no box is open.
    static CDiyMessageBox* Active();

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControlClicked(unsigned id) override;
    void OnSize(Size size) override;
    void OnPaint(Canvas& canvas, const Rect& dirty) override;

private:
    void Confirm();

    std::u16string text_;
    int type_ = 0;
    int result_ = kConfirmed;
    bool closingByConfirmation_ = false;
    CDiyButton* firstButton_ = nullptr;
    CDiyButton* secondButton_ = nullptr;
    MessageLayout layout_;
    MessageLayoutMetrics metrics_;
    CDiyMessageBox* outer_ = nullptr;
};

} // namespace tidewell
