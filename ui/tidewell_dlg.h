#pragma once

#include "about_me.h"
#include "diy_dialog.h"
#include "job_controller.h"
#include "job_host.h"
#include "job_page.h"
#include "message_box.h"
#include "readable_notifier.h"
#include "restore_record.h"
#include "schedule_page.h"
#include "set_param.h"
#include "tab_lable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tidewell {

// The one main window: the tab strip across the top and the five pages below it, one visible at a time; it
// hosts the jobs (messages, the wait prompt, timer 100, the pages' completion routines).
class CTidewellDlg : public CDiyDialog, public JobHost {
public:
    // The about entry of the system menu has a command of its own: sharing the painter's maximise command
    // would grey it out after every minimise.
    static constexpr int kAboutCommand = 0x0110;
    static constexpr Size kWindowSize{480, 340};
    enum Page { kConnectionPage = 0, kBackupPage = 1, kRestorePage = 2, kSchedulePage = 3, kAboutPage = 4 };
    // The job a tab's page sets up; none for the pages without a job.
    static std::optional<JobKind> PageJob(int page);

    // Every window of the program is drawn from the skin, which must outlive the window.
    CTidewellDlg(SkinService& skin, std::string workFolder);
    ~CTidewellDlg() override;

    // Runs the window modally until it closes.
    int Run();
    // The close request from outside (the session ending, a termination signal): a running job is cancelled
    // first, and the window closes once it has ended.
    void RequestClose();

    CManagerLable& Tabs() { return tabs_; }
    CSetParam& ConnectionPage() { return setParam_; }
    CBackup& BackupPage() { return backup_; }
    CRestore& RestorePage() { return restore_; }
    SchedulePage& Schedules() { return schedules_; }
    CAboutMe& AboutPage() { return about_; }
    JobController& Controller() { return controller_; }
    int VisiblePage() const { return visiblePage_; }

    // The job host.
    int ShowMessage(std::u16string_view text, int type) override;
    void RunWaitPrompt(std::u16string_view title, const WaitRoutine& routine) override;
    bool RunLeavableWaitPrompt(std::u16string_view title, const WaitRoutine& routine) override;
    void SetTimer(int id, int periodMs) override { Window::SetTimer(id, periodMs); }
    void KillTimer(int id) override { Window::KillTimer(id); }
    ConnectionInput ReadConnectionInput() override { return setParam_.ReadInput(); }
    // The window can show an SSH host's unknown key and ask whether to trust it.
    bool AsksAboutHostKeys() const override { return true; }
    void JobFinished(JobKind kind, bool succeeded, std::u16string_view message) override;
    void WatchJobFolder(int fd) override;
    void JobProgressed(JobKind kind, const ProgressView& progress) override;

    // Restores whose program was killed, found at start: once the window shows, each is told of, and the
    // user is asked whether to put a database back from its safety copy now.
    void TellInterruptedRestores(std::vector<RestoreRecord> records) { interrupted_ = std::move(records); }

    // The innermost main window that runs now, for tests and automation.
    static CTidewellDlg* Active();

protected:
    bool OnInitDialog() override;
    void OnCancel() override;
    void OnTimer(int id) override;
    void OnSysCommand(int command) override;
    // Ctrl+Tab and its kin change the page as a click on the tab does, from wherever the focus is.
    bool OnKeyDown(const KeyEvent& key) override;

private:
    void ShowPage(int index);
    void AskAboutInterruptedRestores();
    // The usual restore of the safety copy into its database: the restore page filled in, the connection
    // tested on the way to it, and the page's start.
    void PutBack(const RestoreRecord& record);
    Window& PageAt(int index);

    std::vector<std::uint8_t> icon_;
    CManagerLable tabs_;
    CSetParam setParam_;
    CBackup backup_;
    CRestore restore_;
    SchedulePage schedules_;
    CAboutMe about_;
    JobController controller_;
    RememberedInput remembered_;
    std::vector<CDiyMessageBox*> busyNotices_; // open while a job runs; closed when it ends
    int visiblePage_ = kConnectionPage;
    std::optional<ReadableNotifier> jobFolderNotifier_;
    bool closeAfterJob_ = false;
    std::vector<RestoreRecord> interrupted_;
    CTidewellDlg* outer_ = nullptr;
};

} // namespace tidewell
