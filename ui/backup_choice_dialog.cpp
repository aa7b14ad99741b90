/*
 * Lets the user tick tables and press toggle buttons, then turns their state into a
 * BackupSelection. ChooseBackupContents opens the server link, reads the table list and runs the
 * dialog through Ask; OnInitDialog builds the controls from the starting selection. ticks_ holds
 * the table choice while list_ shows the rows it currently offers, and the buttons themselves hold
 * the rest until OnOK reads them. selection_ is the starting value first and the user's answer
 * once Ask has returned true.
 */
#include "backup_choice_dialog.h"

#include "database_connection.h"
#include "diy_button.h"
#include "job_route.h"
#include "message_box.h"
#include "page_support.h"
#include "text.h"

namespace tidewell {

namespace {

BackupChoiceDialog* activeDialog = nullptr;

constexpr int kButtonHeight = 22;
constexpr int kObjectsTop = 232;
constexpr std::array<DumpParts, 3> kParts{DumpParts::StructureAndData, DumpParts::StructureOnly,
                                          DumpParts::DataOnly};
constexpr std::array<std::u16string_view, 3> kPartsNames{u"结构和数据", u"仅结构", u"仅数据"};

} // namespace

BackupChoiceDialog::BackupChoiceDialog(SkinService& skin, std::u16string database,
                                       std::vector<CatalogTable> tables, const BackupSelection& selection)
    : TickListDialog(skin, kClientSize), database_(std::move(database)), selection_(selection) {
    ticks_ = TableTicks(std::move(tables));
    ticks_.TickFrom(selection);
}

// Ask restores the outer dialog on its normal way out; this covers leaving it by an exception, so
// that activeDialog does not keep pointing here.
BackupChoiceDialog::~BackupChoiceDialog() {
    if (activeDialog == this)
        activeDialog = outer_;
}

BackupChoiceDialog* BackupChoiceDialog::Active() {
    return activeDialog;
}

// Ids 0 to 7 index buttons_ and 10 to 12 index parts_, so id 11 gives parts_[1]. The pointers are
// null until OnInitDialog has made the buttons, so the dialog must be open.
CDiyButton& BackupChoiceDialog::Button(unsigned id) {
    if (id >= kFirstPartsId)
        return *parts_[id - kFirstPartsId];
    return *buttons_[id];
}

bool BackupChoiceDialog::Ask(Window* owner) {
    outer_ = activeDialog;
    activeDialog = this;
    bool confirmed = RunModal(owner);
    activeDialog = outer_;
    return confirmed;
}

bool BackupChoiceDialog::OnInitDialog() {
    CDiyDialog::OnInitDialog();
    CreateFrame(u"选择要备份的内容", kListRect,
                {{u"", kTickColumnWidth}, {u"名称", 180}, {u"引擎", 70}, {u"大小", 80}, {u"行数(约)", 0}},
                u"没有表", buttons_);
    ShowRows();

    const std::array<std::tuple<unsigned, std::u16string_view, bool>, 3> objects{
        {{kRoutinesId, u"存储过程和函数", selection_.routines},
         {kEventsId, u"事件", selection_.events},
         {kTriggersId, u"触发器", selection_.triggers}}};
    int left = 100;
    // The left edges come out at 100, 220 and 300: the first button is 110 wide, the others 70,
    // with gaps of 10.
    for (auto [id, caption, on] : objects) {
        int width = id == kRoutinesId ? 110 : 70;
        CDiyButton* button =
            AddButton(Rect{left, kObjectsTop, left + width, kObjectsTop + kButtonHeight}, caption, id);
        button->SetTwoState(true);
        button->SetChecked(on);
        buttons_[id] = button;
        left += width + 10;
    }
    left = 100;
    for (size_t i = 0; i < kParts.size(); ++i) {
        int top = kObjectsTop + kButtonHeight + 8;
        parts_[i] = AddButton(Rect{left, top, left + 90, top + kButtonHeight}, kPartsNames[i],
                              kFirstPartsId + static_cast<unsigned>(i));
        parts_[i]->SetTwoState(true);
        left += 100;
    }
    ChooseParts(selection_.parts);

    CreateConfirmRow(buttons_);
    return true;
}

void BackupChoiceDialog::ShowRows() {
    std::vector<ListRow> rows;
    std::vector<bool> ticks;
    // Rows and ticks are filled in the same pass, so row n and tick n belong to the same table
    // even when some tables are not shown.
    for (size_t i : ticks_.Shown()) {
        const CatalogTable& table = ticks_.Tables()[i];
        rows.push_back(
            ListRow{{u"", FromUtf8(table.name), table.view ? u"视图" : FromUtf8(table.engine),
                     table.view ? u"" : SizeText(table.bytes), table.view ? u"" : CountText(table.rows)},
                    false});
        ticks.push_back(ticks_.IsTicked(i));
    }
    list_.SetRows(std::move(rows));
    list_.SetTicks(std::move(ticks));
    Invalidate();
}

// Sets all three buttons on each call, so one goes down and the other two come up, also when the
// user clicks the one that is down already.
void BackupChoiceDialog::ChooseParts(DumpParts parts) {
    for (size_t i = 0; i < kParts.size(); ++i)
        parts_[i]->SetChecked(kParts[i] == parts);
}

void BackupChoiceDialog::OnPaint(Canvas& canvas, const Rect& dirty) {
    CDiyDialog::OnPaint(canvas, dirty);
    PaintFrame(canvas, true);
    DrawBoxLabel(canvas, Rect{100, kObjectsTop, 200, kObjectsTop + kButtonHeight}, u"包括:");
    int partsTop = kObjectsTop + kButtonHeight + 8;
    DrawBoxLabel(canvas, Rect{100, partsTop, 200, partsTop + kButtonHeight}, u"内容:");
}

void BackupChoiceDialog::OnControlClicked(unsigned id) {
    // The frame's controls get the first look at the id; the include buttons need no code here, as
    // ReadChoices reads their state later.
    if (!OnFrameClicked(id) && id >= kFirstPartsId && id < kFirstPartsId + kParts.size())
        ChooseParts(kParts[id - kFirstPartsId]);
}

BackupSelection BackupChoiceDialog::ReadChoices() const {
    BackupSelection others;
    others.routines = buttons_[kRoutinesId]->IsChecked();
    others.events = buttons_[kEventsId]->IsChecked();
    others.triggers = buttons_[kTriggersId]->IsChecked();
    for (size_t i = 0; i < kParts.size(); ++i)
        if (parts_[i]->IsChecked())
            others.parts = kParts[i];
    return ticks_.Selection(others);
}

void BackupChoiceDialog::OnOK() {
    // A database without tables passes, since its routines or events may still be wanted.
    if (!ticks_.Tables().empty() && ticks_.TickedCount() == 0) {
        ShowMessage(Skin(), u"未选择要备份的表!", kMessageNotice, this);
        return;
    }
    selection_ = ReadChoices();
    Confirm();
}

std::optional<BackupSelection> ChooseBackupContents(SkinService& skin, JobController& controller,
                                                    Window* owner, const std::u16string& database,
                                                    const BackupSelection& current) {
    // Through the connection page's tunnel and with its TLS settings, as every look at the server goes.
    std::optional<ServerLink> link = OpenServerLink(controller);
    if (!link)
        return std::nullopt;
    // The connection belongs to link, which must stay in scope for as long as this reference is
    // used.
    DatabaseConnection& connection = *link->connection;
    if (connection.SelectDatabase(ToUtf8(database), "utf8mb4") != kDatabaseSelected) {
        ShowMessage(skin, u"在目标计算机上未找到指定的数据库!", kMessageNotice, owner);
        return std::nullopt;
    }
    std::optional<std::vector<CatalogTable>> tables = ListTables(connection, ToUtf8(database));
    if (!tables) {
        ShowMessage(skin, u"无法读取数据库中的表: " + FromUtf8(connection.StatementError()), kMessageNotice,
                    owner);
        return std::nullopt;
    }
    // The dialog works on its own copy of the current choice, so cancelling leaves the caller's
    // untouched.
    BackupChoiceDialog dialog(skin, database, std::move(*tables), current);
    if (!dialog.Ask(owner))
        return std::nullopt;
    return dialog.Selection();
}

} // namespace tidewell
