/*
 * Runs a modal dialog over the connection book in which the name box decides what 使用, 保存 and 删除
 * act on. Choosing a row only copies its name and password choice into the controls through
 * Chosen; the actions then trim the name box and go to the book with that name, so a typed name
 * serves as well as a chosen row. Save and Delete change the book and refill the list through
 * ShowRows. Use stores the connection in picked_ and ends the modal loop, after which Ask returns
 * it.
 */
#include "saved_connections_dialog.h"

#include "message_box.h"
#include "page_support.h"
#include "text.h"

namespace tidewell {

namespace {

// The innermost open dialog. Ask keeps the previous one in outer_ and puts it back, so nested
// dialogs form a chain.
SavedConnectionsDialog* activeDialog = nullptr;

constexpr std::u16string_view kYes = u"是";
constexpr std::u16string_view kNo = u"否";
constexpr Colour kNoteColour{100, 100, 100};

// "user@host:port", as the list names a server.
std::u16string ServerText(const SavedConnection& c) {
    return FromUtf8(c.user + "@" + c.host + ":" + c.port);
}

// What protects the connection beyond the defaults.
std::u16string ReachText(const SavedConnection& c) {
    // Stays empty with default TLS and no SSH; with both set, the mode's name comes first, then ",
    // SSH " and the host.
    std::u16string text;
    if (!c.remote.tls.Default())
        text += FromUtf8(TlsModeName(c.remote.tls.mode));
    if (c.remote.ssh.Enabled())
        text += (text.empty() ? u"SSH " : u", SSH ") + FromUtf8(c.remote.ssh.host);
    return text;
}

} // namespace

SavedConnectionsDialog::SavedConnectionsDialog(SkinService& skin, ConnectionBook& book,
                                               ConnectionInput current)
    : CDiyDialog(skin), book_(book), current_(std::move(current)), nameBox_(skin) {}

SavedConnectionsDialog::~SavedConnectionsDialog() {
    // Ask has normally put the outer dialog back by now; the test covers a dialog destroyed while
    // still active, which would leave Active returning a dangling pointer.
    if (activeDialog == this)
        activeDialog = outer_;
}

SavedConnectionsDialog* SavedConnectionsDialog::Active() {
    return activeDialog;
}

std::optional<ConnectionInput> SavedConnectionsDialog::Ask(Window* owner) {
    outer_ = activeDialog;
    activeDialog = this;
    DoModal(PlaceForOwner(owner, Size{kClientSize.width + 20, kClientSize.height + 28}), owner);
    activeDialog = outer_;
    return picked_;
}

bool SavedConnectionsDialog::OnInitDialog() {
    CDiyDialog::OnInitDialog();
    SetCaptionText(kMessageCaption);
    SetTitle(u"已保存的连接");
    SetClientSize(kClientSize);
    list_.Create(*this, kListRect, ListStyle(Skin()));
    list_.SetColumns({{u"名称", 110}, {u"服务器", 170}, {u"安全连接/SSH", 0}});
    list_.SetEmptyText(u"没有已保存的连接");
    list_.SetSelectionChanged([this](int row) { Chosen(row); });
    list_.SetActivated([this](int) { Use(); });
    nameBox_.CreateEdit(kNameBox, *this);
    nameBox_.UseSmallText();
    remember_ = AddButton(kRememberButton, kNo, kRememberId);
    remember_->SetTwoState(true);
    // Without a Secret Service there is nowhere safe to keep a password: the choice is greyed.
    remember_->SetEnabled(book_.KeyringAvailable());

    int top = kClientSize.height - 34;
    // Centres four buttons of 70 with three gaps of 10: (430 - 280 - 30) / 2 = 60, so they start
    // at 60, 140, 220 and 300.
    int left = (kClientSize.width - 4 * 70 - 3 * 10) / 2;
    const std::pair<std::u16string_view, unsigned> buttons[] = {
        {u"使用(U)", kUseId}, {u"保存(S)", kSaveId}, {u"删除(D)", kDeleteId}, {u"关闭", kCloseId}};
    for (const auto& [text, id] : buttons) {
        AddButton(Rect{left, top, left + 70, top + 24}, text, id);
        left += 80;
    }
    ShowRows({});
    nameBox_.SetFocus();
    return true;
}

void SavedConnectionsDialog::ShowRows(std::string_view selected) {
    std::vector<ListRow> rows;
    int chosen = -1;
    // The rows must keep the order of book_.All(), because Chosen uses the row number as an index
    // into it.
    for (const SavedConnection& c : book_.All()) {
        if (c.name == selected)
            chosen = static_cast<int>(rows.size());
        rows.push_back(ListRow{{FromUtf8(c.name), ServerText(c), ReachText(c)}});
    }
    list_.SetRows(std::move(rows));
    if (chosen >= 0)
        list_.Select(chosen);
}

void SavedConnectionsDialog::Chosen(int row) {
    // A negative row, or one past the end of the book, leaves the controls as they are.
    if (row < 0 || row >= static_cast<int>(book_.All().size()))
        return;
    const SavedConnection& c = book_.All()[static_cast<size_t>(row)];
    nameBox_.SetEditText(FromUtf8(c.name));
    // Without a keyring a remembered password shows as 否; the entry in the book is not changed by
    // this.
    remember_->SetChecked(c.rememberPassword && book_.KeyringAvailable());
    remember_->SetText(remember_->IsChecked() ? kYes : kNo);
}

void SavedConnectionsDialog::OnPaint(Canvas& canvas, const Rect& dirty) {
    CDiyDialog::OnPaint(canvas, dirty);
    DrawBoxLabel(canvas, kNameBox, u"连接名称:");
    DrawBoxLabel(canvas, kRememberButton, u"记住密码:",
                 book_.KeyringAvailable() ? Colour{0, 0, 0} : Colour{150, 150, 150});
    if (!book_.KeyringAvailable()) {
        // The spacing is a state of the canvas, so it goes back to 0 for whatever is drawn next.
        canvas.SetCharacterExtra(1);
        canvas.DrawText(DialogFont(), Point{kNameBox.left, kNameBox.bottom + 8}, kNoKeyringNote, kNoteColour);
        canvas.SetCharacterExtra(0);
    }
}

void SavedConnectionsDialog::Press(unsigned id) {
    for (const auto& button : Buttons())
        if (button->Id() == id)
            button->Press();
}

void SavedConnectionsDialog::OnControlClicked(unsigned id) {
    if (id == kRememberId)
        remember_->SetText(remember_->IsChecked() ? kYes : kNo);
    else if (id == kUseId)
        Use();
    else if (id == kSaveId)
        Save();
    else if (id == kDeleteId)
        Delete();
    else if (id == kCloseId)
        OnCancel();
}

void SavedConnectionsDialog::Use() {
    std::optional<ConnectionInput> input = book_.Pick(TrimWhite(nameBox_.GetEditText()));
    if (!input) {
        ShowMessage(Skin(), u"请选择已保存的连接!", kMessageNotice, this);
        return;
    }
    picked_ = std::move(input);
    EndModal(1);
}

void SavedConnectionsDialog::Save() {
    std::u16string name(TrimWhite(nameBox_.GetEditText()));
    // Saves current_, handed over at construction, and not the connection of the chosen row. A
    // returned text is the problem to show; the rows are refilled either way, and the name is
    // selected if the book has it.
    if (std::optional<std::u16string> problem = book_.Save(name, current_, remember_->IsChecked()))
        ShowMessage(Skin(), *problem, kMessageNotice, this);
    ShowRows(ToUtf8(name));
}

void SavedConnectionsDialog::Delete() {
    std::u16string name(TrimWhite(nameBox_.GetEditText()));
    // Pick serves here only to test that the name exists, so the question is not asked about an
    // unknown one.
    if (!book_.Pick(name)) {
        ShowMessage(Skin(), u"请选择已保存的连接!", kMessageNotice, this);
        return;
    }
    if (ShowMessage(Skin(), u"确定删除已保存的连接\"" + name + u"\"?", kMessageQuestionDefaultNo, this) !=
        kAnswerYes)
        return;
    if (!book_.Remove(name))
        ShowMessage(Skin(), u"连接无法删除: " + FromUtf8(SavedConnections::DefaultPath()), kMessageNotice,
                    this);
    nameBox_.SetEditText(u"");
    ShowRows({});
}

} // namespace tidewell
