#pragma once

#include "backup_selection.h"
#include "database_connection.h"
#include "diy_dialog.h"
#include "diy_edit.h"
#include "drop_list.h"
#include "job_controller.h"
#include "job_route.h"
#include "message_box.h"
#include "progress_bar.h"
#include "remembered_input.h"
#include "restore_selection.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tidewell {

// What the running page shows below its waiting line: the bar, the amounts, the table and a stall notice.
struct RunningLook {
    ProgressBarPaintState bar;
    std::u16string amounts, table, stall;
    friend bool operator==(const RunningLook&, const RunningLook&) = default;
};
// The look for a progress reading, in the skin's button colours.
RunningLook RunningLookFor(const ProgressView& progress);

// Where the running look's parts lie on a page of the given client size: the database and the file at the
// top, the bar and its lines below the middle.
struct RunningLayout {
    Rect database, file, bar, amounts, table, stall, cancelButton;
};
// One line naming what the job works on, "label" + value, the value shortened from its end with "..." as the
// caption is, so that the line fits the width in the pages' label font.
std::u16string RunningSubjectLine(std::u16string_view label, std::u16string_view value, int width);
RunningLayout RunningLayoutFor(Size client);
// The parts of the page that differ between two looks, the only ones repainted.
std::vector<Rect> ChangedAreas(const RunningLook& before, const RunningLook& after,
                               const RunningLayout& places);

// What the backup and the restore page share: two boxes, a browse and a start button, the labels beside the
// boxes, and the running look from a successful start until the job's end: the waiting line, the progress
// and a cancel button.
class JobPage : public CDiyWnd {
public:
    static constexpr unsigned kBrowseId = 10;
    static constexpr unsigned kStartId = 20;
    static constexpr unsigned kCancelId = 30;
    static constexpr unsigned kDatabaseListId = 50;

    void AttachController(JobController& controller) { controller_ = &controller; }
    // The main window's memory of this run: the dialogs open in its backup folder when the box names none.
    void AttachRemembered(RememberedInput& remembered) { remembered_ = &remembered; }
    bool IsRunning() const { return running_; }

    // The job has ended: tells the user (unless the window is closing) and shows the controls again.
    void OnJobFinished(std::u16string_view message, bool tell = true);
    // A new progress reading: only the parts that changed are repainted.
    void OnJobProgress(const ProgressView& progress);

    CQuilletEditBox& FirstBox() { return firstBox_; }
    CQuilletEditBox& SecondBox() { return secondBox_; }
    CDiyButton* BrowseButton() const { return browse_; }
    CDiyButton* StartButton() const { return start_; }
    CDiyButton* CancelButton() const { return cancel_; }
    // The button beside the database box that drops the server's databases below it, and that list.
    CDiyButton* DatabaseListButton() const { return databaseListButton_; }
    DropList& DatabaseList() { return databaseList_; }
    CQuilletEditBox& DatabaseNameBox() { return layout_.browseFillsFirstBox ? secondBox_ : firstBox_; }

protected:
    struct Layout {
        Rect firstBox, secondBox, browseButton, startButton;
        std::u16string firstLabel, secondLabel, startText, waitingLine, cancelQuestion;
        bool browseFillsFirstBox = false; // which box the browse button fills
    };
    // The skin draws the page's boxes and messages and must outlive the page.
    JobPage(SkinService& skin, Layout layout)
        : skin_(skin), layout_(std::move(layout)), firstBox_(skin), secondBox_(skin) {}

    virtual void Browse() = 0;
    virtual void StartJob() = 0;

    JobController* Controller() const { return controller_; }
    SkinService& PageSkin() const { return skin_; }
    // A connection to the server of the connection page, through its tunnel and with its TLS settings; none
    // after telling the user why.
    std::optional<ServerLink> ConnectToServer();
    // A control of a derived page, hidden with the others while a job runs.
    void KeepWithControls(Window* control) { extraControls_.push_back(control); }
    // A click on a control of a derived page.
    virtual void OnPageControlClicked(unsigned id) { (void)id; }
    std::string RememberedFolder() const;
    // The page's two inputs checked as every job start checks them (database none: the file alone): the file
    // named in the box made whole (a relative name lies in the remembered folder, else in the user's home,
    // never in whatever folder the program was started from), which the box then shows. None after telling
    // the user what is wrong.
    std::optional<std::u16string> CheckedInputs(JobKind kind, std::optional<std::u16string_view> database,
                                                const std::u16string& typedFile);
    void RememberFolderOf(const std::u16string& file);
    // The running look for the job just started on that database and file.
    void EnterRunningLook(std::u16string_view database, std::u16string_view file);
    // A notice in the skinned message box.
    void Tell(std::u16string_view text);
    // A question in the skinned message box; true unless the user answered no.
    bool Ask(std::u16string_view question);

    void OnCreate() override;
    void OnPaint(Canvas& canvas, const Rect& dirty) override;
    void OnControlClicked(unsigned id) override;

private:
    void ShowControls(bool show);
    void AskToCancel();
    void DropDatabaseList();

    SkinService& skin_;
    Layout layout_;
    CQuilletEditBox firstBox_;
    CQuilletEditBox secondBox_;
    CDiyButton* browse_ = nullptr;
    CDiyButton* start_ = nullptr;
    CDiyButton* cancel_ = nullptr;
    RunningLook look_;
    std::u16string runningDatabase_, runningFile_;
    JobController* controller_ = nullptr;
    RememberedInput* remembered_ = nullptr;
    CDiyMessageBox* cancelQuestion_ = nullptr; // open while the user is asked whether to cancel
    bool running_ = false;
    std::vector<Window*> extraControls_;
    CDiyButton* databaseListButton_ = nullptr;
    DropList databaseList_;
};

// The backup page: the database to back up and the backup file.
class CBackup : public JobPage {
public:
    static constexpr unsigned kChooseId = 40;

    explicit CBackup(SkinService& skin);
    CQuilletEditBox& DatabaseBox() { return FirstBox(); }
    CQuilletEditBox& FileBox() { return SecondBox(); }
    CDiyButton* ChooseButton() const { return choose_; }
    // What the next backup of that database holds; the whole of any other database.
    BackupSelection SelectionFor(std::u16string_view database) const;

protected:
    void OnCreate() override;
    void Browse() override;
    void StartJob() override;
    void OnPageControlClicked(unsigned id) override;

private:
    // An existing file is replaced only with the user's word: the save dialog's, or a question now.
    bool MayReplace(const std::u16string& file);
    // Lists the database's tables from the server in the choice dialog.
    void ChooseContents();

    std::u16string confirmedFile_;
    CDiyButton* choose_ = nullptr;
    std::u16string chosenDatabase_;
    BackupSelection selection_;
};

// The restore page: the backup file and the database to restore it into.
class CRestore : public JobPage {
public:
    static constexpr unsigned kChooseId = 40;

    explicit CRestore(SkinService& skin);
    CQuilletEditBox& FileBox() { return FirstBox(); }
    CQuilletEditBox& TargetBox() { return SecondBox(); }
    CDiyButton* ChooseButton() const { return choose_; }
    // What the start button does, for a restore the window begins itself.
    void Start() { StartJob(); }
    // What the next restore of that file writes; the whole of any other file.
    RestoreSelection SelectionFor(std::u16string_view file) const;

protected:
    void OnCreate() override;
    void Browse() override;
    void StartJob() override;
    void OnPageControlClicked(unsigned id) override;

private:
    // Lists what the file in the box holds in the choice dialog.
    void ChooseContents();

    CDiyButton* choose_ = nullptr;
    std::u16string chosenFile_;
    RestoreSelection selection_;
};

} // namespace tidewell
