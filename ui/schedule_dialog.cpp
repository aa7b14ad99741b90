#include "schedule_dialog.h"

#include "file_dialog.h"
#include "message_box.h"
#include "page_support.h"
#include "text.h"

namespace tidewell {

namespace {

CScheduleDialog* activeDialog = nullptr;

constexpr Size kClientSize{380, 272};
constexpr int kBoxLeft = 120;
constexpr int kRowTop = 16;
constexpr int kRowStep = 35;
constexpr int kBoxHeight = 22;
constexpr std::array<int, CScheduleDialog::kBoxCount> kBoxWidths{240, 174, 60, 60, 60, 60};
constexpr std::array<std::u16string_view, CScheduleDialog::kBoxCount> kLabels{
    u"数据库名:", u"备份文件夹:", u"备份时间:", u"星期:", u"每隔小时:", u"保留份数:"};
constexpr std::array<std::u16string_view, CScheduleDialog::kBoxCount> kHints{u"",
                                                                             u"",
                                                                             u"时:分, 如 02:30",
                                                                             u"1至7为周一至周日, 如 1-5",
                                                                             u"空为每天一次, 否则取分钟",
                                                                             u"空或0为全部保留"};
constexpr Colour kHintColour{110, 110, 110};

} // namespace

CScheduleDialog::CScheduleDialog(SkinService& skin, std::u16string title, ScheduleForm form, Check check)
    : CDiyDialog(skin), title_(std::move(title)), form_(std::move(form)),
      check_(std::move(check)), boxes_{CQuilletEditBox(skin), CQuilletEditBox(skin), CQuilletEditBox(skin),
                                       CQuilletEditBox(skin), CQuilletEditBox(skin), CQuilletEditBox(skin)} {}

CScheduleDialog::~CScheduleDialog() {
    if (activeDialog == this)
        activeDialog = outer_;
}

CScheduleDialog* CScheduleDialog::Active() {
    return activeDialog;
}

Rect CScheduleDialog::BoxRect(size_t index) {
    int top = kRowTop + static_cast<int>(index) * kRowStep;
    return Rect{kBoxLeft, top, kBoxLeft + kBoxWidths[index], top + kBoxHeight};
}

bool CScheduleDialog::Ask(Window* owner) {
    outer_ = activeDialog;
    activeDialog = this;
    DoModal(PlaceForOwner(owner, Size{400, 300}), owner);
    activeDialog = outer_;
    return confirmed_;
}

bool CScheduleDialog::OnInitDialog() {
    CDiyDialog::OnInitDialog();
    SetCaptionText(title_);
    SetClientSize(kClientSize);
    const std::u16string* texts[] = {&form_.database, &form_.folder,     &form_.time,
                                     &form_.weekdays, &form_.everyHours, &form_.keep};
    for (size_t i = 0; i < kBoxCount; ++i) {
        boxes_[i].CreateEdit(BoxRect(i), *this);
        boxes_[i].SetEditText(*texts[i]);
    }
    int buttonTop = kRowTop + static_cast<int>(kBoxCount) * kRowStep + 4;
    Rect folder = BoxRect(1);
    AddButton(Rect{folder.right + 6, folder.top, folder.right + 66, folder.bottom}, u"浏览(B)", kBrowseId);
    AddButton(Rect{110, buttonTop, 180, buttonTop + 24}, u"确定", kConfirmId);
    AddButton(Rect{200, buttonTop, 270, buttonTop + 24}, u"取消", kCancelId);
    boxes_[0].SetFocus();
    return true;
}

void CScheduleDialog::OnPaint(Canvas& canvas, const Rect& dirty) {
    CDiyDialog::OnPaint(canvas, dirty);
    for (size_t i = 0; i < kBoxCount; ++i) {
        Rect box = BoxRect(i);
        DrawBoxLabel(canvas, box, kLabels[i]);
        if (!kHints[i].empty()) {
            int top = box.top + (box.Height() - LabelExtent(DialogFont(), kHints[i]).height) / 2;
            canvas.DrawText(DialogFont(), Point{box.right + 8, top}, kHints[i], kHintColour);
        }
    }
}

ScheduleForm CScheduleDialog::ReadBoxes() const {
    return ScheduleForm{boxes_[0].GetEditText(), boxes_[1].GetEditText(), boxes_[2].GetEditText(),
                        boxes_[3].GetEditText(), boxes_[4].GetEditText(), boxes_[5].GetEditText()};
}

void CScheduleDialog::BrowseFolder() {
    FileDialogOptions options;
    options.title = u"选择备份文件夹";
    if (std::optional<std::string> chosen = ChooseFolder(this, options))
        boxes_[1].SetEditText(FromUtf8(*chosen));
}

void CScheduleDialog::OnControlClicked(unsigned id) {
    if (id == kBrowseId)
        BrowseFolder();
    else if (id == kConfirmId)
        OnOK();
    else
        OnCancel();
}

void CScheduleDialog::OnOK() {
    ScheduleForm read = ReadBoxes();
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
