/*
 * Supplies the common frame of dialogs that tick tables: a filter box, the list, buttons for all
 * and none, and the confirm row. CreateFrame has to run before CreateConfirmRow, which puts the
 * focus into the filter box made there. Filtering, toggling and the two tick buttons each change
 * ticks_ first and then call ShowRows to bring the list up to date. RunModal reports whether
 * Confirm was reached.
 */
#include "tick_list_dialog.h"

#include "diy_button.h"
#include "message_box.h"
#include "page_support.h"
#include "text.h"

namespace tidewell {

namespace {

constexpr Rect kFilterRect{60, 10, 220, 32};

} // namespace

TickListDialog::TickListDialog(SkinService& skin, Size clientSize)
    : CDiyDialog(skin), filter_(skin), clientSize_(clientSize) {}

bool TickListDialog::RunModal(Window* owner) {
    // Reset on each run, so a cancelled dialog does not return the answer of an earlier one.
    confirmed_ = false;
    // The window is asked for 20 wider and 28 higher than the client area: 480 by 400 gives 500 by
    // 428.
    DoModal(PlaceForOwner(owner, Size{clientSize_.width + 20, clientSize_.height + 28}), owner);
    return confirmed_;
}

void TickListDialog::CreateFrame(std::u16string_view title, const Rect& listRect,
                                 std::vector<ListColumn> columns, std::u16string emptyText,
                                 std::span<CDiyButton*> buttons) {
    SetCaptionText(kMessageCaption);
    SetTitle(title);
    SetClientSize(clientSize_);

    filter_.CreateEdit(kFilterRect, *this);
    filter_.UseSmallText();
    filter_.SetChanged([this] {
        ticks_.SetFilter(filter_.GetEditText());
        ShowRows();
    });
    // The buttons are stored under their own ids, so the caller's span must reach past the highest
    // of the four ids used here and in CreateConfirmRow.
    buttons[kAllId] = AddButton(Rect{300, 10, 375, 32}, u"全选", kAllId);
    buttons[kNoneId] = AddButton(Rect{385, 10, 460, 32}, u"全不选", kNoneId);

    list_.Create(*this, listRect, PageListStyle(Skin()));
    list_.SetColumns(std::move(columns));
    list_.SetEmptyText(std::move(emptyText));
    list_.SetToggleAsked([this](int row) {
        // The row counts only the rows shown, so it is mapped to a table first: with tables 2 and
        // 5 shown, row 1 toggles table 5.
        ticks_.Toggle(ticks_.Shown()[static_cast<size_t>(row)]);
        ShowRows();
    });
    list_.Show();
}

void TickListDialog::CreateConfirmRow(std::span<CDiyButton*> buttons) {
    int buttonTop = clientSize_.height - 34;
    int middle = clientSize_.width / 2;
    buttons[kConfirmId] =
        AddButton(Rect{middle - 80, buttonTop, middle - 10, buttonTop + 24}, u"确定", kConfirmId);
    buttons[kCancelId] =
        AddButton(Rect{middle + 10, buttonTop, middle + 80, buttonTop + 24}, u"取消", kCancelId);
    filter_.SetFocus();
}

bool TickListDialog::OnFrameClicked(unsigned id) {
    if (id == kAllId || id == kNoneId) {
        ticks_.TickShown(id == kAllId);
        ShowRows();
    } else if (id == kConfirmId) {
        OnOK();
    } else if (id == kCancelId) {
        OnCancel();
    } else {
        // False tells the caller that the id belongs to none of the frame's buttons and is still
        // to be handled.
        return false;
    }
    return true;
}

void TickListDialog::PaintFrame(Canvas& canvas, bool countShown) {
    DrawBoxLabel(canvas, kFilterRect, u"筛选:");
    if (!countShown)
        return;
    // Both numbers cover all tables, including those the filter hides.
    std::u16string count =
        u"已选 " + CountText(ticks_.TickedCount()) + u" / " + CountText(ticks_.Tables().size());
    canvas.SetCharacterExtra(1);
    canvas.DrawText(DialogFont(), Point{228, 14}, count, Colour{0, 0, 0});
    // Put back to 0 so that text drawn later on this canvas is not spaced out.
    canvas.SetCharacterExtra(0);
}

void TickListDialog::Confirm() {
    // Set before the modal loop ends, because RunModal returns this flag and ignores the value
    // given to EndModal.
    confirmed_ = true;
    EndModal(1);
}

} // namespace tidewell
