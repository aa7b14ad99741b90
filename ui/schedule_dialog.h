#pragma once

#include "backup_selection.h"
#include "diy_dialog.h"
#include "diy_edit.h"
#include "schedule_form.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace tidewell {

// The skinned dialog in which a schedule is added or changed: five boxes, a row of seven day buttons that
// stay down while chosen, a yes/no button for compression, each with its label and a hint, and
// "确定"/"取消". Confirming checks the choices; a problem is shown and the dialog stays open. A program
// run from a build tree says that the schedule will point into that tree.
class ScheduleDialog : public CDiyDialog {
public:
    static constexpr unsigned kConfirmId = 1;
    static constexpr unsigned kCancelId = 2;
    static constexpr unsigned kBrowseId = 3;
    static constexpr unsigned kCompressId = 4;
    static constexpr unsigned kChooseId = 5;
    static constexpr unsigned kFirstDayId = 10; // Monday; Sunday is kFirstDayId + 6
    enum Field : size_t { kDatabase, kFolder, kTime, kEveryHours, kKeep };
    static constexpr size_t kBoxCount = 5;
    static constexpr Size kClientSize{430, 262};
    static constexpr char16_t kBuildTreeNote[] = u"程序从构建目录运行, 定时任务将指向此构建目录";
    using Check = std::function<std::optional<std::u16string>(const ScheduleForm&)>;
    // Asks which tables of the database each run backs up, starting from the current choice; none when the
    // user cancelled or was told why not.
    using Chooser = std::function<std::optional<BackupSelection>(
        Window* owner, const std::u16string& database, const BackupSelection& current)>;

    ScheduleDialog(SkinService& skin, std::u16string title, ScheduleForm form, Check check);
    ~ScheduleDialog() override;

    // True when confirmed; Form() then holds what the dialog said. Opens where a dialog of the owner opens.
    bool Ask(Window* owner);
    const ScheduleForm& Form() const { return form_; }
    // The choice of tables: the schedule's, for its database, and the button that changes it.
    void SetSelection(std::u16string database, BackupSelection selection, Chooser chooser);
    // What the runs of the database now in the form back up: the whole of a database chosen for nothing.
    BackupSelection SelectionFor(std::u16string_view database) const;
    CDiyButton* ChooseButton() { return choose_; }
    CQuilletEditBox& Box(Field field) { return boxes_[field]; }
    static Rect BoxRect(Field field);
    // Monday 0 to Sunday 6.
    CDiyButton& DayButton(int day) { return *days_[static_cast<size_t>(day)]; }
    CDiyButton& CompressButton() { return *compress_; }
    bool ShowsBuildTreeNote() const { return buildTreeNote_; }

    // The dialog that is open now, for tests and automation.
    static ScheduleDialog* Active();

protected:
    bool OnInitDialog() override;
    void OnPaint(Canvas& canvas, const Rect& dirty) override;
    void OnControlClicked(unsigned id) override;
    void OnOK() override;

private:
    ScheduleForm ReadChoices() const;
    void BrowseFolder();
    void ChooseTables();

    std::u16string title_;
    ScheduleForm form_;
    Check check_;
    std::array<CQuilletEditBox, kBoxCount> boxes_;
    std::array<CDiyButton*, 7> days_{};
    CDiyButton* compress_ = nullptr;
    CDiyButton* choose_ = nullptr;
    Chooser chooser_;
    std::u16string chosenDatabase_;
    BackupSelection selection_;
    bool buildTreeNote_ = false;
    bool confirmed_ = false;
    ScheduleDialog* outer_ = nullptr;
};

} // namespace tidewell
