#pragma once

#include "check_list.h"
#include "diy_dialog.h"
#include "diy_edit.h"
#include "table_ticks.h"

#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace tidewell {

// The filter box of a ticked list: the list follows each change of its text.
class FilterBox : public CQuilletEditBox {
public:
    explicit FilterBox(SkinService& skin) : CQuilletEditBox(skin) {}
    void SetChanged(std::function<void()> changed) { changed_ = std::move(changed); }

protected:
    void OnTextChanged() override {
        if (changed_)
            changed_();
    }

private:
    std::function<void()> changed_;
};

// The frame of the dialogs that choose from a ticked list of tables: the filter box, 全选 / 全不选 and the
// count of ticked rows on the top row, the list (a click on a row toggles its tick), 确定 / 取消 at the foot.
class TickListDialog : public CDiyDialog {
public:
    static constexpr unsigned kConfirmId = 1;
    static constexpr unsigned kCancelId = 2;
    static constexpr unsigned kAllId = 3;
    static constexpr unsigned kNoneId = 4;

    const TableTicks& Ticks() const { return ticks_; }
    CheckList& List() { return list_; }
    FilterBox& Filter() { return filter_; }

protected:
    TickListDialog(SkinService& skin, Size clientSize);

    // Runs the dialog placed for its owner; true when it was confirmed.
    bool RunModal(Window* owner);
    // The caption, the top row and the list; the top row's buttons go into buttons by their ids.
    void CreateFrame(std::u16string_view title, const Rect& listRect, std::vector<ListColumn> columns,
                     std::u16string emptyText, std::span<CDiyButton*> buttons);
    // 确定 and 取消, into buttons by their ids; the filter box takes the focus.
    void CreateConfirmRow(std::span<CDiyButton*> buttons);
    // 全选, 全不选, 确定 and 取消; false for any other control.
    bool OnFrameClicked(unsigned id);
    // The labels and (when countShown) the count of the top row.
    void PaintFrame(Canvas& canvas, bool countShown);
    void Confirm();
    // Puts the rows that the filter shows into the list, with their ticks.
    virtual void ShowRows() = 0;

    TableTicks ticks_;
    FilterBox filter_;
    CheckList list_;

private:
    Size clientSize_;
    bool confirmed_ = false;
};

} // namespace tidewell
