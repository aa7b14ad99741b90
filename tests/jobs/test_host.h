#pragma once

#include "job_controller.h"
#include "job_host.h"

#include <chrono>
#include <deque>
#include <string>
#include <vector>

namespace tidewell::test {

// A host that records what the jobs show and answers questions from a list (no when it runs out). Its wait
// prompt runs the routine on a thread of its own, as the real one does.
class RecordingHost : public JobHost {
public:
    struct Message {
        std::u16string text;
        int type = 0;
    };
    struct Finished {
        JobKind kind = JobKind::None;
        bool succeeded = false;
        std::u16string message;
        int busyMeanwhile = -1;
        JobPhase phaseMeanwhile = JobPhase::Idle;
    };

    int ShowMessage(std::u16string_view text, int type) override;
    void RunWaitPrompt(std::u16string_view title, const WaitRoutine& routine) override;
    void SetTimer(int id, int periodMs) override;
    void KillTimer(int id) override;
    ConnectionInput ReadConnectionInput() override { return input; }
    // The main window's pages: the backup (1) and the restore page (2) need a connection.
    void ReportFileError(std::string_view path, std::u16string_view reason = {}) override {
        fileErrors.emplace_back(path);
        fileErrorReasons.emplace_back(reason);
    }
    void JobFinished(JobKind kind, bool succeeded, std::u16string_view message) override;
    void JobProgressed(JobKind, const ProgressView& view) override { progress.push_back(view); }

    ConnectionInput input;
    std::deque<int> answers;
    std::vector<Message> messages;
    std::vector<std::string> fileErrors;
    std::vector<std::u16string> fileErrorReasons;
    std::vector<Finished> finished;
    std::vector<ProgressView> progress;
    int promptRuns = 0;
    std::u16string promptTitle;
    std::u16string promptLine;
    bool closableBeforeClose = false;
    bool timerArmed = false;
    const JobController* controller = nullptr;
};

// Drives timer 100 until the job has ended (fails the test if that takes longer than two minutes).
// Drives the job's timer until the job ends; a job still running past the deadline fails the test.
void RunToEnd(JobController& controller, RecordingHost& host,
              std::chrono::milliseconds deadline = std::chrono::minutes(2));

} // namespace tidewell::test
