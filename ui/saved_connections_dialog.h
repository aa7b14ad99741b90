#pragma once

#include "connection_book.h"
#include "diy_dialog.h"
#include "diy_edit.h"
#include "list_view.h"

#include <optional>

namespace tidewell {

// The skinned dialog of the connection page's saved connections: the list of them (name, server, TLS and
// SSH), a name box, the 记住密码 choice (greyed where no Secret Service answers), and 使用, 保存, 删除 and
// 关闭. 保存 keeps what the page holds under the name; 使用 (or a double click) gives the chosen one back to
// the page.
class SavedConnectionsDialog : public CDiyDialog {
public:
    static constexpr unsigned kUseId = 1;
    static constexpr unsigned kSaveId = 2;
    static constexpr unsigned kDeleteId = 3;
    static constexpr unsigned kCloseId = 4;
    static constexpr unsigned kRememberId = 5;
    static constexpr Size kClientSize{430, 236};
    static constexpr Rect kListRect{10, 10, 420, 128};
    static constexpr Rect kNameBox{80, 140, 250, 162};
    static constexpr Rect kRememberButton{340, 140, 380, 162};
    static constexpr char16_t kNoKeyringNote[] = u"系统密钥环不可用, 密码不会被保存";

    // current: what the page holds now, saved by 保存.
    SavedConnectionsDialog(SkinService& skin, ConnectionBook& book, ConnectionInput current);
    ~SavedConnectionsDialog() override;

    // The connection picked, none when the dialog was closed without one.
    std::optional<ConnectionInput> Ask(Window* owner);

    ListView& List() { return list_; }
    CQuilletEditBox& NameBox() { return nameBox_; }
    CDiyButton& RememberButton() { return *remember_; }
    // Presses the button of the id, as a click does.
    void Press(unsigned id);

    // The dialog that is open now, for tests and automation.
    static SavedConnectionsDialog* Active();

protected:
    bool OnInitDialog() override;
    void OnPaint(Canvas& canvas, const Rect& dirty) override;
    void OnControlClicked(unsigned id) override;

private:
    void ShowRows(std::string_view selected);
    void Chosen(int row);
    void Use();
    void Save();
    void Delete();

    ConnectionBook& book_;
    ConnectionInput current_;
    ListView list_;
    CQuilletEditBox nameBox_;
    CDiyButton* remember_ = nullptr;
    std::optional<ConnectionInput> picked_;
    SavedConnectionsDialog* outer_ = nullptr;
};

} // namespace tidewell
