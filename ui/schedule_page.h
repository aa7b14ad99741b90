#pragma once

#include "diy_dialog.h"
#include "files.h"
#include "job_controller.h"
#include "job_history.h"
#include "list_view.h"
#include "schedule_dialog.h"
#include "schedule_installer.h"
#include "schedule_store.h"

namespace tidewell {

// The schedules page: the user's timed backups with the result of each one's last run, buttons to add,
// change and remove them, and the latest jobs of the history below, failures marked.
class SchedulePage : public CDiyWnd {
public:
    static constexpr unsigned kAddId = 30;
    static constexpr unsigned kEditId = 31;
    static constexpr unsigned kRemoveId = 32;
    static constexpr size_t kHistoryShown = 200;
    // How often the shown page looks whether a run (of a schedule, the window or the command line) has
    // added to the history since.
    static constexpr int kHistoryLookMs = 1000;

    // The skin draws the page's lists, dialogs and messages and must outlive the page.
    explicit SchedulePage(SkinService& skin);
    void AttachController(JobController& controller) { controller_ = &controller; }

    // Reads the schedules and the history again into the lists.
    void Refresh();
    void AddSchedule();
    void EditSchedule();
    void RemoveSchedule();
    // Shows everything the history keeps of the job in that row of the history list.
    void ShowJob(int row);

    ListView& ScheduleList() { return schedules_; }
    ListView& HistoryList() { return history_; }
    const std::vector<Schedule>& Schedules() const { return loaded_; }

protected:
    void OnCreate() override;
    void OnPaint(Canvas& canvas, const Rect& dirty) override;
    void OnControlClicked(unsigned id) override;
    void OnTimer(int id) override;

private:
    static constexpr int kHistoryTimerId = 1;

    // The schedule dialog's way to the server's tables, through the connection page's account.
    ScheduleDialog::Chooser TableChooser();

    // Keeps and installs the schedule; a failure is shown and what was there before is put back.
    bool SaveAndInstall(const Schedule& schedule, const std::string& password, const Schedule* before);

    // A notice or a question in the skinned message box.
    int Tell(std::u16string_view text, int type = kMessageNotice);

    SkinService& skin_;
    ScheduleStore store_;
    ScheduleInstaller installer_;
    JobHistory jobs_;
    std::vector<Schedule> loaded_;
    std::vector<JobRecord> shownJobs_;      // newest first, as the history list shows them
    std::optional<FileStamp> shownHistory_; // the history file as the lists show it
    ListView schedules_;
    ListView history_;
    JobController* controller_ = nullptr;
};

} // namespace tidewell
