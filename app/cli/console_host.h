#pragma once

#include "job_controller.h"
#include "job_host.h"

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

// A message for standard error: UTF-8, with "\r\n" as "\n".
std::string ConsoleText(std::u16string_view text);

// The signals that cancel a running job instead of ending the program at once.
sigset_t JobSignals();

// The job host of the command line: messages go to standard error, questions are answered by --yes, asked on
// a terminal or refused, the wait prompt is a thread waited for, and the timer is a loop of its own.
class ConsoleHost : public JobHost {
public:
    // How much is written while a job runs: nothing but errors, the default (the end of the job), or also a
    // progress line.
    enum class Output { Quiet, Normal, Progress };
    ConsoleHost(ConnectionInput input, bool yes, Output output);
    void Attach(const JobController& controller) { controller_ = &controller; }

    // A question is answered by --yes unseen, asked on a terminal, and elsewhere refused with what it is
    // about and that --yes is needed. The question itself is never taken for the job's error.
    int ShowMessage(std::u16string_view text, int type) override;
    void RunWaitPrompt(std::u16string_view title, const WaitRoutine& routine) override;
    void SetTimer(int id, int periodMs) override;
    void KillTimer(int) override { timerArmed_ = false; }
    ConnectionInput ReadConnectionInput() override { return input_; }
    void JobFinished(JobKind kind, bool succeeded, std::u16string_view message) override;
    void JobProgressed(JobKind kind, const ProgressView& view) override;
    void WatchJobFolder(int fd) override { jobFolder_ = fd; }

    // The console's message loop: timer ticks until the job has ended. The finished marker's arrival in the
    // job folder and a child process that ended (the script, as a rule) bring the next tick forward, so the
    // end is seen at once rather than up to a period later. SIGINT, SIGTERM and SIGHUP, blocked while a job
    // runs, cancel it, as does the time limit; the job then ends the way a cancel does, and the exit status
    // says why. SIGCHLD is blocked from the start of main(), so it waits here until asked for.
    void RunTimer(JobController& controller, std::optional<std::chrono::seconds> limit);
    enum class StopReason { None, Signal, TimedOut };
    StopReason Stopped() const { return stopReason_; }
    int SignalNumber() const { return signalNumber_; }
    bool Succeeded() const { return succeeded_; }
    // A scheduled run says nothing when it succeeds, so that cron mails only failures.
    void QuietSuccess() { quietSuccess_ = true; }
    // Whether a launched job ended (and the controller recorded it), and the first message of the run.
    bool Finished() const { return finished_; }
    const std::string& FirstMessage() const { return firstMessage_; }

    static std::string SummaryLine(const JobSummary& summary);

private:
    void RecordFirst(const std::string& line);
    void EndProgressLine();

    ConnectionInput input_;
    bool yes_;
    bool timerArmed_ = false;
    std::chrono::milliseconds period_{kJobTimerPeriodMs};
    bool succeeded_ = false;
    bool finished_ = false;
    bool quietSuccess_ = false;
    std::string firstMessage_;
    Output output_;
    bool terminal_;
    size_t lineLength_ = 0;
    const JobController* controller_ = nullptr;
    int jobFolder_ = -1;
    StopReason stopReason_ = StopReason::None;
    int signalNumber_ = 0;
};

} // namespace tidewell
