#pragma once

#include "diy_dialog.h"
#include "diy_edit.h"
#include "job_controller.h"
#include "remembered_input.h"

#include <string>

namespace tidewell {

// What the backup and the restore page share: two boxes, a browse and a start button, the labels beside the
// boxes, and the running look (only the waiting line) from a successful start until the job's end.
class JobPage : public CDiyWnd {
public:
    static constexpr unsigned kBrowseId = 10;
    static constexpr unsigned kStartId = 20;

    void AttachController(JobController& controller) { controller_ = &controller; }
    // The main window's memory of this run: the dialogs open in its backup folder when the box names none.
    void AttachRemembered(RememberedInput& remembered) { remembered_ = &remembered; }
    bool IsRunning() const { return running_; }

    // The job has ended: tells the user and shows the controls again.
    void OnJobFinished(std::u16string_view message);

    CQuilletEditBox& FirstBox() { return firstBox_; }
    CQuilletEditBox& SecondBox() { return secondBox_; }
    CDiyButton* BrowseButton() const { return browse_; }
    CDiyButton* StartButton() const { return start_; }

protected:
    struct Layout {
        Rect firstBox, secondBox, browseButton, startButton;
        std::u16string firstLabel, secondLabel, startText, waitingLine;
        bool browseFillsFirstBox = false; // which box the browse button fills
    };
    // The skin draws the page's boxes and messages and must outlive the page.
    JobPage(SkinService& skin, Layout layout)
        : skin_(skin), layout_(std::move(layout)), firstBox_(skin), secondBox_(skin) {}

    virtual void Browse() = 0;
    virtual void StartJob() = 0;

    JobController* Controller() const { return controller_; }
    std::string RememberedFolder() const;
    void RememberFolderOf(const std::u16string& file);
    void EnterRunningLook();
    // A notice in the skinned message box.
    void Tell(std::u16string_view text);
    // A question in the skinned message box; true unless the user answered no.
    bool Ask(std::u16string_view question);

    void OnCreate() override;
    void OnPaint(Canvas& canvas, const Rect& dirty) override;
    void OnControlClicked(unsigned id) override;

private:
    void ShowControls(bool show);

    SkinService& skin_;
    Layout layout_;
    CQuilletEditBox firstBox_;
    CQuilletEditBox secondBox_;
    CDiyButton* browse_ = nullptr;
    CDiyButton* start_ = nullptr;
    JobController* controller_ = nullptr;
    RememberedInput* remembered_ = nullptr;
    bool running_ = false;
};

// The backup page: the database to back up and the backup file.
class CBackup : public JobPage {
public:
    explicit CBackup(SkinService& skin);
    CQuilletEditBox& DatabaseBox() { return FirstBox(); }
    CQuilletEditBox& FileBox() { return SecondBox(); }

protected:
    void Browse() override;
    void StartJob() override;

private:
    // An existing file is replaced only with the user's word: the save dialog's, or a question now.
    bool MayReplace(const std::u16string& file);

    std::u16string confirmedFile_;
};

// The restore page: the backup file and the database to restore it into.
class CRestore : public JobPage {
public:
    explicit CRestore(SkinService& skin);
    CQuilletEditBox& FileBox() { return FirstBox(); }
    CQuilletEditBox& TargetBox() { return SecondBox(); }

protected:
    void Browse() override;
    void StartJob() override;
};

} // namespace tidewell
