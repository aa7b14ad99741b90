#include "restore_choice_dialog.h"

#include "application.h"
#include "diy_button.h"
#include "message_box.h"
#include "page_support.h"
#include "text.h"

#include <algorithm>

namespace tidewell {

namespace {

RestoreChoiceDialog* activeDialog = nullptr;

constexpr int kButtonHeight = 22;
constexpr int kObjectsTop = 272;

std::u16string KindText(BackupObject::Kind kind) {
    return kind == BackupObject::Kind::View       ? u"视图"
           : kind == BackupObject::Kind::Sequence ? u"序列"
                                                  : u"表";
}

} // namespace

RestoreSelection RestoreSelectionOf(const TableTicks& ticks, bool routines) {
    RestoreSelection selection;
    bool all = ticks.TickedCount() == ticks.Tables().size();
    if (all && routines)
        return selection;
    for (size_t i = 0; i < ticks.Tables().size(); ++i)
        if (ticks.IsTicked(i))
            selection.tables.push_back(TableNamePattern{ticks.Tables()[i].name, true});
    return selection;
}

void TickFrom(TableTicks& ticks, const RestoreSelection& selection) {
    BackupSelection same;
    same.tables = selection.tables;
    same.excluded = selection.excluded;
    ticks.TickFrom(same);
}

RestoreChoiceDialog::RestoreChoiceDialog(SkinService& skin, std::string file,
                                         const RestoreSelection& selection)
    : CDiyDialog(skin), file_(std::move(file)), selection_(selection), filter_(skin) {}

RestoreChoiceDialog::~RestoreChoiceDialog() {
    if (reading_) {
        reading_->stop = true;
        reading_->dialog = nullptr;
    }
    // The reader stops at its next piece; its result, posted meanwhile, finds no dialog.
    if (reader_.joinable())
        reader_.join();
    if (activeDialog == this)
        activeDialog = outer_;
}

RestoreChoiceDialog* RestoreChoiceDialog::Active() {
    return activeDialog;
}

bool RestoreChoiceDialog::Ask(Window* owner) {
    outer_ = activeDialog;
    activeDialog = this;
    DoModal(PlaceForOwner(owner, Size{kClientSize.width + 20, kClientSize.height + 28}), owner);
    activeDialog = outer_;
    return confirmed_;
}

bool RestoreChoiceDialog::OnInitDialog() {
    CDiyDialog::OnInitDialog();
    SetCaptionText(kMessageCaption);
    SetTitle(u"选择要恢复的内容");
    SetClientSize(kClientSize);

    filter_.CreateEdit(Rect{60, 10, 220, 32}, *this);
    filter_.UseSmallText();
    filter_.SetChanged([this] {
        ticks_.SetFilter(filter_.GetEditText());
        ShowRows();
    });
    buttons_[kAllId] = AddButton(Rect{300, 10, 375, 32}, u"全选", kAllId);
    buttons_[kNoneId] = AddButton(Rect{385, 10, 460, 32}, u"全不选", kNoneId);

    list_.Create(*this, kListRect, PageListStyle(Skin()));
    list_.SetColumns({{u"", kTickColumnWidth}, {u"名称", 200}, {u"类型", 60}, {u"大小", 80}, {u"行数", 0}});
    list_.SetEmptyText(kReadingText);
    list_.SetToggleAsked([this](int row) {
        ticks_.Toggle(ticks_.Shown()[static_cast<size_t>(row)]);
        ShowRows();
    });
    list_.Show();

    buttons_[kRoutinesId] = AddButton(Rect{100, kObjectsTop, 250, kObjectsTop + kButtonHeight},
                                      u"存储过程、函数和事件", kRoutinesId);
    buttons_[kRoutinesId]->SetTwoState(true);
    buttons_[kRoutinesId]->SetChecked(selection_.Whole());
    buttons_[kRoutinesId]->Hide();

    int buttonTop = kClientSize.height - 34;
    int middle = kClientSize.width / 2;
    buttons_[kConfirmId] =
        AddButton(Rect{middle - 80, buttonTop, middle - 10, buttonTop + 24}, u"确定", kConfirmId);
    buttons_[kCancelId] =
        AddButton(Rect{middle + 10, buttonTop, middle + 80, buttonTop + 24}, u"取消", kCancelId);
    filter_.SetFocus();

    reading_ = std::make_shared<Reading>();
    reading_->dialog = this;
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
        if (object.kind == BackupObject::Kind::Routines) {
            hasRoutines_ = true;
            continue;
        }
        objects_.push_back(object);
        tables.push_back(CatalogTable{
            object.name, object.kind == BackupObject::Kind::View, {}, object.bytes, object.rows, {}});
    }
    ticks_ = TableTicks(std::move(tables));
    TickFrom(ticks_, selection_);
    ticks_.SetFilter(filter_.GetEditText());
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
    for (size_t i : ticks_.Shown()) {
        const BackupObject& object = objects_[i];
        bool table = object.kind == BackupObject::Kind::Table;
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
    DrawBoxLabel(canvas, Rect{60, 10, 220, 32}, u"筛选:");
    if (hasRoutines_)
        DrawBoxLabel(canvas, Rect{100, kObjectsTop, 200, kObjectsTop + kButtonHeight}, u"包括:");
    if (!Listed())
        return;
    std::u16string count =
        u"已选 " + CountText(ticks_.TickedCount()) + u" / " + CountText(ticks_.Tables().size());
    canvas.SetCharacterExtra(1);
    canvas.DrawText(DialogFont(), Point{228, 14}, count, Colour{0, 0, 0});
    canvas.SetCharacterExtra(0);
}

void RestoreChoiceDialog::OnControlClicked(unsigned id) {
    if (id == kAllId || id == kNoneId) {
        ticks_.TickShown(id == kAllId);
        ShowRows();
    } else if (id == kConfirmId) {
        OnOK();
    } else if (id == kCancelId) {
        OnCancel();
    }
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
        if (!ticks_.Tables().empty() && ticks_.TickedCount() == 0) {
            ShowMessage(Skin(), u"未选择要恢复的表!", kMessageNotice, this);
            return;
        }
        bool routines = hasRoutines_ ? buttons_[kRoutinesId]->IsChecked() : true;
        if (hasRoutines_ && routines && ticks_.TickedCount() != ticks_.Tables().size()) {
            ShowMessage(Skin(),
                        u"存储过程、函数和事件只能随全部的表一起恢复, 请选择全部的表, 或者不选择存储过程、"
                        u"函数和事件!",
                        kMessageNotice, this);
            return;
        }
        selection_ = RestoreSelectionOf(ticks_, routines);
    }
    confirmed_ = true;
    EndModal(1);
}

} // namespace tidewell
