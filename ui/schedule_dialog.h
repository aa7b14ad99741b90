#pragma once

#include "diy_dialog.h"
#include "diy_edit.h"
#include "schedule_form.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace tidewell {

// The skinned dialog in which a schedule is added or changed: its seven boxes, each with its label and a
// hint, and "确定"/"取消". Confirming checks the boxes; a problem is shown and the dialog stays open.
class CScheduleDialog : public CDiyDialog {
public:
    static constexpr unsigned kConfirmId = 1;
    static constexpr unsigned kCancelId = 2;
    static constexpr unsigned kBrowseId = 3;
    static constexpr size_t kBoxCount = 7;
    using Check = std::function<std::optional<std::u16string>(const ScheduleForm&)>;

    CScheduleDialog(SkinService& skin, std::u16string title, ScheduleForm form, Check check);
    ~CScheduleDialog() override;

    // True when confirmed; Form() then holds what the boxes said. Opens where a dialog of the owner opens.
    bool Ask(Window* owner);
    const ScheduleForm& Form() const { return form_; }
    // In the order of ScheduleForm's fields.
    CQuilletEditBox& Box(size_t index) { return boxes_[index]; }
    static Rect BoxRect(size_t index);

    // The dialog that is open now, for tests and automation.
    static CScheduleDialog* Active();

protected:
    bool OnInitDialog() override;
    void OnPaint(Canvas& canvas, const Rect& dirty) override;
    void OnControlClicked(unsigned id) override;
    void OnOK() override;

private:
    ScheduleForm ReadBoxes() const;
    void BrowseFolder();

    std::u16string title_;
    ScheduleForm form_;
    Check check_;
    std::array<CQuilletEditBox, kBoxCount> boxes_;
    bool confirmed_ = false;
    CScheduleDialog* outer_ = nullptr;
};

} // namespace tidewell
