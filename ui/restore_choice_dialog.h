#pragma once

#include "backup_choice_dialog.h"
#include "restore_selection.h"
#include "tick_list_dialog.h"

#include <atomic>
#include <memory>
#include <thread>

namespace tidewell {

// What the ticks of a backup's objects make: every table and view ticked, with the routines and events
// where the file has them, is the whole file; otherwise the ticked ones by name, without the routines and
// events, which a restore of a part never brings back.
RestoreSelection RestoreSelectionOf(const TableTicks& ticks, bool routines);
// The ticks a selection made earlier comes to (a name it does not choose is unticked).
void TickFrom(TableTicks& ticks, const RestoreSelection& selection);

// The skinned dialog in which the restore page chooses what of a backup file it restores: the file's tables,
// sequences and views with their rows and sizes, all ticked at first, a filter box, 全选 / 全不选, and the
// routines and events as a button that stays down while included. The file is read on a thread of its own,
// so that a large or compressed one leaves the window free; a file whose layout is not recognised can only
// be restored whole, and the list says so.
class RestoreChoiceDialog : public TickListDialog {
public:
    static constexpr unsigned kRoutinesId = 5;
    static constexpr Size kClientSize{470, 330};
    static constexpr Rect kListRect{10, 40, 460, 262};
    static constexpr char16_t kReadingText[] = u"正在读取备份文件, 请稍候...";
    static constexpr char16_t kWholeOnlyText[] = u"此备份文件的结构无法识别, 只能整体恢复";

    RestoreChoiceDialog(SkinService& skin, std::string file, const RestoreSelection& selection);
    ~RestoreChoiceDialog() override;

    // True when confirmed; Selection() then holds the choice.
    bool Ask(Window* owner);
    const RestoreSelection& Selection() const { return selection_; }

    // The file has been read (well or not).
    bool Listed() const { return listing_.has_value(); }
    CDiyButton& Button(unsigned id) { return *buttons_[id]; }

    // The dialog that is open now, for tests and automation.
    static RestoreChoiceDialog* Active();

protected:
    bool OnInitDialog() override;
    void OnPaint(Canvas& canvas, const Rect& dirty) override;
    void OnControlClicked(unsigned id) override;
    void OnOK() override;

private:
    // Shared with the reading thread, which hands its result over on the user-interface thread.
    struct Reading {
        std::atomic<bool> stop{false};
        RestoreChoiceDialog* dialog = nullptr; // touched on the user-interface thread only
    };
    void Arrived(BackupListing listing);
    void ShowRows() override;

    std::string file_;
    RestoreSelection selection_;
    std::optional<BackupListing> listing_;
    std::vector<BackupObject> objects_; // tables, sequences and views, as ticks_ holds them
    bool hasRoutines_ = false;
    std::array<CDiyButton*, 6> buttons_{};
    std::shared_ptr<Reading> reading_;
    std::thread reader_;
    RestoreChoiceDialog* outer_ = nullptr;
};

} // namespace tidewell
