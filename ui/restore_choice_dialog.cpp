/*
 * Lets the user tick which tables, views and sequences of a backup file to restore, while a second
 * thread lists the file. OnInitDialog builds the controls and starts that thread, which posts its
 * listing to the UI thread, where Arrived fills the ticks and shows the rows. OnOK checks the
 * ticks and turns them into selection_. The Reading object is shared between dialog, thread and
 * posted call, so it outlives the dialog if a result is still queued. Its dialog pointer is used
 * on the UI thread, not by the reader itself.
 */
#include "restore_choice_dialog.h"

#include "application.h"
#include "diy_button.h"
#include "message_box.h"
#include "page_support.h"
#include "text.h"

#include <algorithm>

namespace tidewell {

namespace {

// Innermost dialog now being asked; outer_ keeps the one before it, so nested dialogs form a
// chain.
RestoreChoiceDialog* activeDialog = nullptr;

constexpr int kButtonHeight = 22;
constexpr int kObjectsTop = 272;

// Any other kind reads as a table; Arrived has already taken routines out of the objects shown.
std::u16string KindText(BackupObject::Kind kind) {
    return kind == BackupObject::Kind::View       ? u"视图"
           : kind == BackupObject::Kind::Sequence ? u"序列"
                                                  : u"表";
}

} // namespace

RestoreSelection RestoreSelectionOf(const TableTicks& ticks, bool routines) {
    RestoreSelection selection;
    // A default selection stands for the whole file, so it is returned only when nothing was left
    // out. With 2 of 5 tables ticked the result holds those two names; with all 5 ticked but
    // routines off it holds all five.
    bool all = ticks.TickedCount() == ticks.Tables().size();
    if (all && routines)
        return selection;
    for (size_t i = 0; i < ticks.Tables().size(); ++i)
        if (ticks.IsTicked(i))
            selection.tables.push_back(TableNamePattern{ticks.Tables()[i].name, true});
    return selection;
}

void TickFrom(TableTicks& ticks, const RestoreSelection& selection) {
    // TableTicks takes its ticks from a BackupSelection, so the two name lists are carried over
    // into one.
    BackupSelection same;
    same.tables = selection.tables;
    same.excluded = selection.excluded;
    ticks.TickFrom(same);
}

RestoreChoiceDialog::RestoreChoiceDialog(SkinService& skin, std::string file,
                                         const RestoreSelection& selection)
    : TickListDialog(skin, kClientSize), file_(std::move(file)), selection_(selection) {}

RestoreChoiceDialog::~RestoreChoiceDialog() {
    // The stop flag must be set before the join below, or closing would wait until the whole file
    // is listed. Clearing the dialog pointer makes a result that is already queued do nothing.
    if (reading_) {
        reading_->stop = true;
        reading_->dialog = nullptr;
    }
    // The reader stops at its next piece; its result, posted meanwhile, finds no dialog.
    if (reader_.joinable())
        reader_.join();
    // Covers a dialog destroyed before Ask has put the outer one back.
    if (activeDialog == this)
        activeDialog = outer_;
}

RestoreChoiceDialog* RestoreChoiceDialog::Active() {
    return activeDialog;
}

bool RestoreChoiceDialog::Ask(Window* owner) {
    outer_ = activeDialog;
    activeDialog = this;
    bool confirmed = RunModal(owner);
    activeDialog = outer_;
    return confirmed;
}

bool RestoreChoiceDialog::OnInitDialog() {
    CDiyDialog::OnInitDialog();
    CreateFrame(u"选择要恢复的内容", kListRect,
                {{u"", kTickColumnWidth}, {u"名称", 200}, {u"类型", 60}, {u"大小", 80}, {u"行数", 0}},
                kReadingText, buttons_);

    buttons_[kRoutinesId] = AddButton(Rect{100, kObjectsTop, 250, kObjectsTop + kButtonHeight},
                                      u"存储过程、函数和事件", kRoutinesId);
    buttons_[kRoutinesId]->SetTwoState(true);
    // Starts ticked only for a whole restore, and stays hidden until Arrived finds routines in the
    // file.
    buttons_[kRoutinesId]->SetChecked(selection_.Whole());
    buttons_[kRoutinesId]->Hide();

    CreateConfirmRow(buttons_);

    reading_ = std::make_shared<Reading>();
    reading_->dialog = this;
    // The thread gets its own copies of the file name and the shared state rather than this, so it
    // never touches the dialog's members. A stopped listing is dropped without being posted.
    reader_ = std::thread([reading = reading_, file = file_] {
        BackupListing listing = ListBackupFile(file, reading->stop);
        if (listing.stopped)
            return;
        Application::PostToUiThread([reading, listing = std::move(listing)]() mutable {
            if (reading->dialog)
                reading->dialog->Arrived(std::move(listing));
        });
    });
    return true;
}

void RestoreChoiceDialog::Arrived(BackupListing listing) {
    listing_ = std::move(listing);
    std::vector<CatalogTable> tables;
    for (const BackupObject& object : listing_->objects) {
        // Routines get no row, only their own button. Skipping them in both lists keeps objects_
        // and ticks_ in step: for a table, the routines and a view, the view has index 1 in both.
        if (object.kind == BackupObject::Kind::Routines) {
            hasRoutines_ = true;
            continue;
        }
        objects_.push_back(object);
        tables.push_back(CatalogTable{
            object.name, object.kind == BackupObject::Kind::View, {}, object.bytes, object.rows, {}});
    }
    ticks_ = TableTicks(std::move(tables));
    // The earlier choice can be applied only now that the names are known. The filter is read from
    // its box because the user may have typed there while the file was being read.
    TickFrom(ticks_, selection_);
    ticks_.SetFilter(filter_.GetEditText());
    // A read error is tested first, so it is reported even if the file was not recognised either.
    if (!listing_->readError.empty())
        list_.SetEmptyText(u"无法读取备份文件: " + FromUtf8(listing_->readError));
    else if (!listing_->recognised)
        list_.SetEmptyText(kWholeOnlyText);
    else
        list_.SetEmptyText(u"没有表");
    if (hasRoutines_)
        buttons_[kRoutinesId]->Show();
    ShowRows();
}

void RestoreChoiceDialog::ShowRows() {
    std::vector<ListRow> rows;
    std::vector<bool> ticks;
    // Shown gives indexes into the full list, not row numbers, so the same index finds both the
    // object and its tick while a filter hides others.
    for (size_t i : ticks_.Shown()) {
        const BackupObject& object = objects_[i];
        bool table = object.kind == BackupObject::Kind::Table;
        // Only tables show a row count; views and sequences leave that column blank.
        rows.push_back(ListRow{{u"", FromUtf8(object.name), KindText(object.kind), SizeText(object.bytes),
                                table ? CountText(object.rows) : u""},
                               false});
        ticks.push_back(ticks_.IsTicked(i));
    }
    list_.SetRows(std::move(rows));
    list_.SetTicks(std::move(ticks));
    Invalidate();
}

void RestoreChoiceDialog::OnPaint(Canvas& canvas, const Rect& dirty) {
    CDiyDialog::OnPaint(canvas, dirty);
    PaintFrame(canvas, Listed());
    if (hasRoutines_)
        DrawBoxLabel(canvas, Rect{100, kObjectsTop, 200, kObjectsTop + kButtonHeight}, u"包括:");
}

void RestoreChoiceDialog::OnControlClicked(unsigned id) {
    OnFrameClicked(id);
}

void RestoreChoiceDialog::OnOK() {
    if (!Listed()) {
        ShowMessage(Skin(), u"正在读取备份文件, 请稍候!", kMessageNotice, this);
        return;
    }
    if (!listing_->recognised || !listing_->readError.empty()) {
        // Nothing can be chosen of such a file: it is restored whole, or not at all.
        selection_ = RestoreSelection{};
    } else {
        // A file without tables passes, since it offers nothing to tick. Each refusal returns
        // before selection_ is changed, so the earlier choice survives.
        if (!ticks_.Tables().empty() && ticks_.TickedCount() == 0) {
            ShowMessage(Skin(), u"未选择要恢复的表!", kMessageNotice, this);
            return;
        }
        // Without routines in the file this counts as true, so that ticking every table still
        // yields the whole-file selection instead of a list of names.
        bool routines = hasRoutines_ ? buttons_[kRoutinesId]->IsChecked() : true;
        // A partial selection lists tables only, so RestoreSelectionOf would silently lose the
        // routines tick. With 3 of 5 tables and routines ticked the user is told to change one or
        // the other.
        if (hasRoutines_ && routines && ticks_.TickedCount() != ticks_.Tables().size()) {
            ShowMessage(Skin(),
                        u"存储过程、函数和事件只能随全部的表一起恢复, 请选择全部的表, 或者不选择存储过程、"
                        u"函数和事件!",
                        kMessageNotice, this);
            return;
        }
        selection_ = RestoreSelectionOf(ticks_, routines);
    }
    Confirm();
}

} // namespace tidewell
