/*
 * Edits the texts of one schedule in a modal dialog and replaces form_ only when the check accepts
 * them. SetSelection has to come before Ask if the tables are to be chosen, because OnInitDialog
 * creates that button only when a chooser is set. OnInitDialog fills the controls from form_,
 * ReadChoices gathers them into a new form, and OnOK passes that to check_ before storing it. The
 * choice of tables travels apart from the form, as selection_ tied to chosenDatabase_, and
 * ChooseTables updates the two at once without waiting for 确定.
 */
#include "schedule_dialog.h"

#include "file_dialog.h"
#include "message_box.h"
#include "page_support.h"
#include "program_run.h"
#include "text.h"

namespace tidewell {

namespace {

// The innermost open dialog; Ask saves the one before it in outer_ and restores it after the modal
// loop.
ScheduleDialog* activeDialog = nullptr;

constexpr int kLabelRight = 120; // where the choices start; the labels end 5 pixels left of it
constexpr int kRowTop = 10;
constexpr int kRowStep = 28;
constexpr int kRowHeight = 22;
constexpr int kDayWidth = 24;
constexpr int kDayGap = 2;
constexpr std::array<std::u16string_view, 7> kDayNames{u"一", u"二", u"三", u"四", u"五", u"六", u"日"};
constexpr std::u16string_view kYes = u"是";
constexpr std::u16string_view kNo = u"否";

// The rows from the top: each with its label and hint; the choice of a row lies at its rectangle.
struct Row {
    std::u16string_view label;
    std::u16string_view hint;
    int width; // of the box or button row
};
// The values index kRows and set the height of each row in RowRect, so the order here, the order
// of kRows and the order on screen are one.
enum RowIndex {
    kDatabaseRow,
    kFolderRow,
    kTimeRow,
    kDaysRow,
    kEveryHoursRow,
    kKeepRow,
    kCompressRow,
    kRowCount
};
// The width also places the hint, 8 pixels right of the row's controls. The day row is 7 * 24 + 6
// * 2 = 180 wide, so it ends at 300 and its hint starts at 308.
constexpr std::array<Row, kRowCount> kRows{{
    {u"数据库名:", u"", 240},
    {u"备份文件夹:", u"", 174},
    {u"备份时间:", u"时:分, 如 02:30", 60},
    {u"星期:", u"按下为备份日", 7 * kDayWidth + 6 * kDayGap},
    {u"每隔小时:", u"空为每天一次, 否则自备份时间起", 60},
    {u"保留份数:", u"空或0为全部保留", 60},
    {u"压缩备份:", u"是则存为 .mysql.zst", 40},
}};
// Indexed by ScheduleDialog::Field, so the order must follow that enum. The days and the
// compression are left out, as they are buttons and not boxes.
constexpr std::array<RowIndex, ScheduleDialog::kBoxCount> kBoxRows{kDatabaseRow, kFolderRow, kTimeRow,
                                                                   kEveryHoursRow, kKeepRow};
// The hints and the build-tree note stand out from the labels yet keep 4.5:1 against the white.
constexpr Colour kHintColour{100, 100, 100};
constexpr Colour kNoteColour{160, 60, 0};

// The time row, index 2, has its top at 10 + 2 * 28 = 66 and gives the rectangle 120, 66, 180, 88.
Rect RowRect(int row) {
    int top = kRowTop + row * kRowStep;
    return Rect{kLabelRight, top, kLabelRight + kRows[static_cast<size_t>(row)].width, top + kRowHeight};
}

} // namespace

ScheduleDialog::ScheduleDialog(SkinService& skin, std::u16string title, ScheduleForm form, Check check)
    : CDiyDialog(skin), title_(std::move(title)), form_(std::move(form)),
      check_(std::move(check)), boxes_{CQuilletEditBox(skin), CQuilletEditBox(skin), CQuilletEditBox(skin),
                                       CQuilletEditBox(skin), CQuilletEditBox(skin)} {}

ScheduleDialog::~ScheduleDialog() {
    // Keeps Active from returning a destroyed dialog if this one goes while it is still the active
    // one.
    if (activeDialog == this)
        activeDialog = outer_;
}

ScheduleDialog* ScheduleDialog::Active() {
    return activeDialog;
}

Rect ScheduleDialog::BoxRect(Field field) {
    return RowRect(kBoxRows[field]);
}

bool ScheduleDialog::Ask(Window* owner) {
    outer_ = activeDialog;
    activeDialog = this;
    // Returns when the dialog has ended. Only OnOK sets confirmed_, so closing in another way
    // counts as cancelled.
    DoModal(PlaceForOwner(owner, Size{kClientSize.width + 20, kClientSize.height + 28}), owner);
    activeDialog = outer_;
    return confirmed_;
}

bool ScheduleDialog::OnInitDialog() {
    CDiyDialog::OnInitDialog();
    // The caption is the product's, as on every window of the program; what the dialog does is its title.
    SetCaptionText(kMessageCaption);
    SetTitle(title_);
    SetClientSize(kClientSize);
    buildTreeNote_ = !ProgramLayout::OfThisProgram().Installed();

    // Created in reading order, so that Tab goes down the rows and along the days.
    const std::u16string* texts[] = {&form_.database, &form_.folder, &form_.time, &form_.everyHours,
                                     &form_.keep};
    // A Field indexes boxes_, texts and, through BoxRect, kBoxRows alike, so all three must keep
    // the order of the enum.
    auto createBox = [&](Field field) {
        boxes_[field].CreateEdit(BoxRect(field), *this);
        boxes_[field].UseSmallText();
        boxes_[field].SetEditText(*texts[field]);
    };
    createBox(kDatabase);
    // Without a chooser there is no button, and ChooseButton returns null.
    if (chooser_) {
        Rect database = BoxRect(kDatabase);
        choose_ = AddButton(Rect{database.right + 6, database.top, database.right + 66, database.bottom},
                            u"选择(S)", kChooseId);
    }
    createBox(kFolder);
    Rect folder = BoxRect(kFolder);
    AddButton(Rect{folder.right + 6, folder.top, folder.right + 66, folder.bottom}, u"浏览(B)", kBrowseId);
    createBox(kTime);
    // An empty or malformed text parses to nothing, and the dialog then starts with every day
    // pressed.
    unsigned chosen = ParseWeekdays(form_.weekdays).value_or(kEveryDay);
    Rect days = RowRect(kDaysRow);
    for (int day = 0; day < 7; ++day) {
        int left = days.left + day * (kDayWidth + kDayGap);
        CDiyButton* button = AddButton(Rect{left, days.top, left + kDayWidth, days.bottom},
                                       kDayNames[static_cast<size_t>(day)], kFirstDayId + day);
        button->SetTwoState(true);
        // Bit 0 is Monday: "1-5" parses to 31, which presses the first five buttons and leaves
        // Saturday and Sunday up.
        button->SetChecked((chosen & (1u << day)) != 0);
        days_[static_cast<size_t>(day)] = button;
    }
    createBox(kEveryHours);
    createBox(kKeep);
    // Any text other than 是, an empty one included, starts the button as 否.
    bool compressed = TrimWhite(form_.compressed) == kYes;
    compress_ = AddButton(RowRect(kCompressRow), compressed ? kYes : kNo, kCompressId);
    compress_->SetTwoState(true);
    compress_->SetChecked(compressed);

    int buttonTop = kClientSize.height - 34;
    int middle = kClientSize.width / 2;
    AddButton(Rect{middle - 80, buttonTop, middle - 10, buttonTop + 24}, u"确定", kConfirmId);
    AddButton(Rect{middle + 10, buttonTop, middle + 80, buttonTop + 24}, u"取消", kCancelId);
    boxes_[kDatabase].SetFocus();
    return true;
}

void ScheduleDialog::OnPaint(Canvas& canvas, const Rect& dirty) {
    CDiyDialog::OnPaint(canvas, dirty);
    for (int row = 0; row < kRowCount; ++row) {
        Rect place = RowRect(row);
        const Row& r = kRows[static_cast<size_t>(row)];
        DrawBoxLabel(canvas, place, r.label);
        if (r.hint.empty())
            continue;
        int top = place.top + (place.Height() - LabelExtent(DialogFont(), r.hint).height) / 2;
        canvas.SetCharacterExtra(1);
        canvas.DrawText(DialogFont(), Point{place.right + 8, top}, r.hint, kHintColour);
        canvas.SetCharacterExtra(0);
    }
    // The last row ends at 10 + 6 * 28 + 22 = 200, so the note starts at 208, above the buttons at
    // 262 - 34 = 228.
    if (buildTreeNote_) {
        Size extent = LabelExtent(DialogFont(), kBuildTreeNote);
        canvas.SetCharacterExtra(1);
        canvas.DrawText(DialogFont(),
                        Point{(kClientSize.width - extent.width) / 2, RowRect(kRowCount - 1).bottom + 8},
                        kBuildTreeNote, kNoteColour);
        canvas.SetCharacterExtra(0);
    }
}

ScheduleForm ScheduleDialog::ReadChoices() const {
    unsigned days = 0;
    for (int day = 0; day < 7; ++day)
        if (days_[static_cast<size_t>(day)]->IsChecked())
            days |= 1u << day;
    // The values are given by position, so their order must be that of the members of
    // ScheduleForm. The boxes are read as typed, and judging them is left to check_. With no day
    // pressed the weekdays are empty, which ReadForm answers with a message of its own.
    return ScheduleForm{boxes_[kDatabase].GetEditText(),
                        boxes_[kFolder].GetEditText(),
                        boxes_[kTime].GetEditText(),
                        days == 0 ? std::u16string() : WeekdaysText(days),
                        boxes_[kEveryHours].GetEditText(),
                        boxes_[kKeep].GetEditText(),
                        std::u16string(compress_->IsChecked() ? kYes : kNo)};
}

void ScheduleDialog::BrowseFolder() {
    FileDialogOptions options;
    options.title = u"选择备份文件夹";
    // A cancelled folder dialog returns nothing, and the box keeps its text.
    if (std::optional<std::string> chosen = ChooseFolder(this, options))
        boxes_[kFolder].SetEditText(FromUtf8(*chosen));
}

void ScheduleDialog::SetSelection(std::u16string database, BackupSelection selection, Chooser chooser) {
    chosenDatabase_ = std::move(database);
    selection_ = std::move(selection);
    chooser_ = std::move(chooser);
}

// A selection belongs to one database, so another name gets a default one, the whole database. The
// stored selection is not erased by this: typing the first name again brings it back. Blanks round
// the names do not count.
BackupSelection ScheduleDialog::SelectionFor(std::u16string_view database) const {
    return TrimWhite(database) == TrimWhite(chosenDatabase_) ? selection_ : BackupSelection{};
}

void ScheduleDialog::ChooseTables() {
    std::u16string database(TrimWhite(boxes_[kDatabase].GetEditText()));
    if (database.empty()) {
        ShowMessage(Skin(), u"请输入要备份的数据库名!", kMessageNotice, this);
        return;
    }
    // The chooser starts from the selection that fits the name now in the box, not from one made
    // for another database. The selection and its database must change together, or SelectionFor
    // would match the wrong name; when nothing is returned both stay. Calling chooser_ untested
    // relies on the button existing only when it is set.
    if (std::optional<BackupSelection> chosen = chooser_(this, database, SelectionFor(database))) {
        selection_ = std::move(*chosen);
        chosenDatabase_ = database;
    }
}

// The day buttons have no branch here, since ReadChoices reads their state when the dialog is
// confirmed.
void ScheduleDialog::OnControlClicked(unsigned id) {
    if (id == kBrowseId)
        BrowseFolder();
    else if (id == kChooseId)
        ChooseTables();
    else if (id == kConfirmId)
        OnOK();
    else if (id == kCompressId)
        compress_->SetText(compress_->IsChecked() ? kYes : kNo);
    else if (id == kCancelId)
        OnCancel();
}

void ScheduleDialog::OnOK() {
    ScheduleForm read = ReadChoices();
    // An empty check_ accepts every form. After a problem form_ is still the old one and the
    // controls keep what was typed, so the user can correct it.
    if (check_) {
        if (std::optional<std::u16string> problem = check_(read)) {
            ShowMessage(Skin(), *problem, kMessageNotice, this);
            return;
        }
    }
    form_ = std::move(read);
    confirmed_ = true;
    EndModal(1);
}

} // namespace tidewell
