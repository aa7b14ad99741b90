#pragma once

#include "job_controller.h"
#include "tick_list_dialog.h"

#include <array>

namespace tidewell {

// The skinned dialog in which the backup page chooses what of a database it backs up: its tables and views
// with engine, approximate size and rows, all ticked at first, a filter box, 全选 / 全不选, the routines,
// events and triggers as buttons that stay down while included, and 结构和数据 / 仅结构 / 仅数据.
class BackupChoiceDialog : public TickListDialog {
public:
    static constexpr unsigned kRoutinesId = 5;
    static constexpr unsigned kEventsId = 6;
    static constexpr unsigned kTriggersId = 7;
    static constexpr unsigned kFirstPartsId = 10; // 结构和数据, then 仅结构, 仅数据
    static constexpr Size kClientSize{470, 330};
    static constexpr Rect kListRect{10, 40, 460, 222};

    // The ticks start from the selection (a table it leaves out is unticked).
    BackupChoiceDialog(SkinService& skin, std::u16string database, std::vector<CatalogTable> tables,
                       const BackupSelection& selection);
    ~BackupChoiceDialog() override;

    // True when confirmed; Selection() then holds the choice.
    bool Ask(Window* owner);
    const BackupSelection& Selection() const { return selection_; }

    CDiyButton& Button(unsigned id);

    // The dialog that is open now, for tests and automation.
    static BackupChoiceDialog* Active();

protected:
    bool OnInitDialog() override;
    void OnPaint(Canvas& canvas, const Rect& dirty) override;
    void OnControlClicked(unsigned id) override;
    void OnOK() override;

private:
    void ShowRows() override;
    void ChooseParts(DumpParts parts);
    BackupSelection ReadChoices() const;

    std::u16string database_;
    BackupSelection selection_;
    std::array<CDiyButton*, 8> buttons_{};
    std::array<CDiyButton*, 3> parts_{};
    BackupChoiceDialog* outer_ = nullptr;
};

// Lists the database's tables with the connection page's account and asks in the choice dialog, starting
// from the current choice. None when cancelled, or after telling the user why the tables cannot be listed.
std::optional<BackupSelection> ChooseBackupContents(SkinService& skin, JobController& controller,
                                                    Window* owner, const std::u16string& database,
                                                    const BackupSelection& current);

} // namespace tidewell
