#pragma once

#include "diy_dialog.h"
#include "diy_edit.h"
#include "job_controller.h"

#include <string>

namespace tidewell {

// What the backup and the restore page share: two boxes, a browse and a start button, the labels beside the
// boxes, and the running look (only the waiting line) from a successful start until the job's end.
class JobPage : public CDiyWnd {
public:
    static constexpr unsigned kBrowseId = 10;
    static constexpr unsigned kStartId = 20;

    void AttachController(JobController& controller) { controller_ = &controller; }
    bool IsRunning() const { return running_; }

    // The job has ended: tells the user (unless the window is closing) and shows the controls again.
    void OnJobFinished(std::u16string_view message, bool tell = true);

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
    explicit JobPage(Layout layout) : layout_(std::move(layout)) {}

    virtual void Browse() = 0;
    virtual void StartJob() = 0;

    JobController* Controller() const { return controller_; }
    CQuilletEditBox& PathBox() { return layout_.browseFillsFirstBox ? firstBox_ : secondBox_; }
    void EnterRunningLook();

    void OnCreate() override;
    void OnPaint(Canvas& canvas, const Rect& dirty) override;
    void OnControlClicked(unsigned id) override;

private:
    void ShowControls(bool show);

    Layout layout_;
    CQuilletEditBox firstBox_;
    CQuilletEditBox secondBox_;
    CDiyButton* browse_ = nullptr;
    CDiyButton* start_ = nullptr;
    JobController* controller_ = nullptr;
    bool running_ = false;
};

// The backup page: the database to back up and the backup file.
class CBackup : public JobPage {
public:
    CBackup();
    CQuilletEditBox& DatabaseBox() { return FirstBox(); }
    CQuilletEditBox& FileBox() { return SecondBox(); }

protected:
    void Browse() override;
    void StartJob() override;
};

// The restore page: the backup file and the database to restore it into.
class CRestore : public JobPage {
public:
    CRestore();
    CQuilletEditBox& FileBox() { return FirstBox(); }
    CQuilletEditBox& TargetBox() { return SecondBox(); }

protected:
    void Browse() override;
    void StartJob() override;
};

} // namespace tidewell
