#include "job_controller.h"
#include "error_output.h"

#include "files.h"
#include "job_folder.h"
#include "job_scripts.h"
#include "piped_process.h"
#include "program_run.h"
#include "text.h"
#include "user_folders.h"

#include <algorithm>
#include <csignal>

namespace tidewell {

namespace {

// The exit status the script wrote into its marker; none when it holds no number.
std::optional<int> MarkerStatus(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text))
        return std::nullopt;
    std::string_view digits = TrimWhite(text);
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return std::stoi(std::string(digits));
}

} // namespace

std::string_view JobPhaseName(JobPhase phase) {
    switch (phase) {
    case JobPhase::Idle:
        return "idle";
    case JobPhase::Running:
        return "running";
    case JobPhase::Cancelling:
        return "cancelling";
    case JobPhase::Finishing:
        return "finishing";
    }
    return "?";
}

std::u16string CompletionMessage(JobKind kind, JobOutcome outcome, std::string_view errorOutput,
                                 const JobSummary* summary) {
    bool backup = kind == JobKind::Backup;
    if (outcome == JobOutcome::Succeeded) {
        std::u16string message = backup ? u"数据备份已经完成!" : u"数据恢复已经完成!";
        if (summary && !summary->file.empty())
            message += u"\r\n文件: " + FromUtf8(summary->file) + u"\r\n大小: " + FormatBytes(summary->size) +
                       u"\r\n用时: " +
                       FormatDuration(std::chrono::duration_cast<std::chrono::seconds>(summary->duration));
        // Where a restore went, and what to go back to.
        if (summary && !backup && !summary->database.empty())
            message += u"\r\n目标数据库: " + FromUtf8(summary->database);
        if (summary && !backup && !summary->safetyCopy.empty())
            message += u"\r\n安全副本: " + FromUtf8(summary->safetyCopy);
        return message;
    }
    if (outcome == JobOutcome::Cancelled)
        return backup ? u"数据备份已取消!" : u"数据恢复已取消!";
    return (backup ? u"数据备份失败!" : u"数据恢复失败!") + ErrorLinesText(errorOutput);
}

bool JobHost::RunLeavableWaitPrompt(std::u16string_view title, const WaitRoutine& routine) {
    RunWaitPrompt(title, routine);
    return true;
}

void JobHost::ReportFileError(std::string_view path, std::u16string_view reason) {
    std::u16string message = u"无法创建或读写文件\"" + FromUtf8(path) + u"\", 操作取消!";
    if (!reason.empty())
        message += u"\r\n" + std::u16string(reason);
    ShowMessage(message, kMessageNotice);
}

void JobHost::JobFinished(JobKind, bool, std::u16string_view message) {
    ShowMessage(message, kMessageNotice);
}

void JobHost::WatchJobFolder(int) {}

void JobHost::JobProgressed(JobKind, const ProgressView&) {}

JobController::JobController(JobHost& host, ConnectionSettings& settings, std::string workFolder)
    : host_(host), settings_(settings), workFolder_(std::move(workFolder)) {
    if (workFolder_.empty() || workFolder_.back() != '/')
        workFolder_ += '/';
}

std::optional<JobKind> JobController::Busy() const {
    if (phase_ == JobPhase::Idle)
        return std::nullopt;
    return kind_;
}

void JobController::EnterPhase(JobPhase next) {
    if (next == phase_)
        return;
    phase_ = next;
    if (next == JobPhase::Idle)
        kind_ = JobKind::None;
}

void JobController::ShowBusyMessage() {
    host_.ShowMessage(kind_ == JobKind::Backup ? u"正在进行数据备份，请稍候再试!"
                                               : u"正在进行数据恢复，请稍候再试!",
                      kMessageNotice);
}

bool JobController::ReadyFor(std::optional<JobKind> job) {
    if (Busy()) {
        ShowBusyMessage();
        return false;
    }
    return !job || CheckConnection();
}

bool JobController::CheckConnection() {
    if (settings_.Validate(host_.ReadConnectionInput(), host_, workFolder_))
        return true;
    // No text: the user stopped waiting for the connection test, and knows it.
    if (!settings_.ErrorText().empty())
        host_.ShowMessage(settings_.ErrorText(), kMessageNotice);
    return false;
}

bool JobController::OnCloseRequest() {
    if (!Busy())
        return true;
    ShowBusyMessage();
    return false;
}

void JobController::SetHistory(JobHistory history, std::string origin, std::string schedule) {
    history_ = std::move(history);
    origin_ = std::move(origin);
    schedule_ = std::move(schedule);
}

void JobController::Launch(JobKind kind, JobFiles files, std::unique_ptr<JobSteps> steps) {
    files_ = std::move(files);
    startSeconds_ = UnixSecondsNow();
    steps_ = std::move(steps);
    started_ = std::chrono::steady_clock::now();
    summary_ = JobSummary{};
    WatchProgress();
    host_.SetTimer(kJobTimerId, kJobTimerPeriodMs);
    // Watched before the start, so that not even the quickest end is missed.
    watch_ = FolderWatch(files_.folder);
    kind_ = kind;
    EnterPhase(JobPhase::Running);
    StartScript(true);
    host_.WatchJobFolder(watch_.Fd());
}

void JobController::WatchProgress() {
    probe_.emplace(files_.progress, files_.errorFile, files_.programPidFile);
    estimator_.emplace(files_.progress.backup);
    shown_ = ProgressView{};
}

void JobController::StartScript(bool cancellable) {
    stepCancellable_ = cancellable;
    EnterPhase(JobPhase::Running);
    // A script that cannot even start ends as failed at the next tick, like one that died. The password
    // reaches it through a pipe of its own, filled here and read once by its program.
    std::vector<ChildProcess::Handed> handed;
    UniqueFd optionText;
    if (!files_.optionText.empty()) {
        optionText = PipeHolding(files_.optionText);
        if (!optionText.IsOpen()) {
            script_.reset();
            return;
        }
        handed.push_back({optionText.Get(), kOptionTextFd});
    }
    if (files_.unnamedDump.IsOpen() && files_.unnamedSidecar.IsOpen()) {
        handed.push_back({files_.unnamedDump.Get(), kUnnamedDumpFd});
        handed.push_back({files_.unnamedSidecar.Get(), kUnnamedSidecarFd});
    }
    script_ = ChildProcess::Start({"/bin/sh", files_.script}, handed);
    if (script_)
        NoteJobProcess(files_, script_->Pid());
}

std::chrono::milliseconds JobController::HelperLimit() const {
    if (!deadline_)
        return kHelperTimeLimit;
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - std::chrono::steady_clock::now());
    return std::clamp(left, std::chrono::milliseconds(0), kHelperTimeLimit);
}

void JobController::OnTimer(int id) {
    if (id != kJobTimerId || !Busy())
        return;
    CheckCompletion();
    if (Busy())
        SampleProgress();
}

void JobController::SampleProgress() {
    if (!probe_ || !estimator_)
        return;
    auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
    ProgressView view = estimator_->Update(probe_->Sample(elapsed));
    if (view == shown_)
        return;
    shown_ = view;
    host_.JobProgressed(kind_, view);
}

void JobController::OnJobFolderEvent() {
    watch_.Drain();
    if (Busy())
        CheckCompletion();
}

bool JobController::Cancel() {
    if (!Busy())
        return false;
    // A step that puts a database back runs to its end; the job ends right after it.
    if (phase_ == JobPhase::Running && stepCancellable_) {
        cancelDeadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCancelGraceMs);
        EnterPhase(JobPhase::Cancelling);
        if (script_)
            script_->SignalGroup(SIGTERM);
    }
    return true;
}

void JobController::CheckCompletion() {
    auto outcomeOf = [this](std::optional<int> status) {
        if (status == 0)
            return JobOutcome::Succeeded;
        return status == kCancelledStatus || Cancelling() ? JobOutcome::Cancelled : JobOutcome::Failed;
    };
    if (PathExists(files_.finishedMarker)) {
        std::optional<int> status = MarkerStatus(files_.finishedMarker);
        // The rename is the script's last step; it is about to end.
        if (script_)
            script_->Wait();
        ScriptEnded(outcomeOf(status));
        return;
    }
    bool scriptRuns = script_ && script_->IsRunning();
    if (scriptRuns && Cancelling() && std::chrono::steady_clock::now() >= cancelDeadline_) {
        // The job did not stop when asked: nothing of its group may go on, and its files are ours to remove.
        script_->SignalGroup(SIGKILL);
        script_->Wait();
        scriptRuns = false;
    }
    if (scriptRuns)
        return;
    // The script has ended; it may have renamed its marker just before.
    if (PathExists(files_.finishedMarker)) {
        ScriptEnded(outcomeOf(MarkerStatus(files_.finishedMarker)));
        return;
    }
    ScriptEnded(Cancelling() ? JobOutcome::Cancelled : JobOutcome::Failed);
}

void JobController::ScriptEnded(JobOutcome outcome) {
    // A program left running by a script that was killed must not write on after its step has ended. (Pids
    // are handed out in turn, so the group id of a script reaped a moment ago is not anyone else's yet.)
    if (script_)
        SignalProcessGroup(script_->Pid(), SIGKILL);
    script_.reset();
    // A cancel asked for is over with the script it stopped; the steps decide what follows.
    EnterPhase(JobPhase::Running);
    std::string errorOutput;
    if (outcome == JobOutcome::Failed)
        ReadWholeFile(files_.errorFile, errorOutput);
    if (!steps_) {
        Finish(outcome, errorOutput, {});
        return;
    }
    // Each further script runs in the same job folder; one that cannot be written ends its step as failed.
    for (;;) {
        std::variant<JobSteps::Next, JobSteps::End> next = steps_->StepEnded(outcome, errorOutput, files_);
        if (auto* end = std::get_if<JobSteps::End>(&next)) {
            Finish(end->outcome, errorOutput, end->message);
            return;
        }
        JobSteps::Next& step = std::get<JobSteps::Next>(next);
        DeleteFileForce(files_.finishedMarker);
        DeleteFileForce(files_.errorFile);
        DeleteFileForce(files_.programPidFile);
        if (WriteFileAtomically(files_.script, step.script, 0600) &&
            WriteFileAtomically(files_.runningMarker, "", 0600)) {
            if (step.progress) {
                files_.progress = std::move(*step.progress);
                WatchProgress();
            }
            StartScript(step.cancellable);
            return;
        }
        outcome = JobOutcome::Failed;
        errorOutput = "cannot write " + files_.script;
    }
}

void JobController::Record(JobKind kind, JobOutcome outcome, std::string_view errorOutput) {
    JobRecord record;
    record.start = LocalTimeText(startSeconds_);
    record.kind = JobKindName(kind);
    record.origin = origin_;
    record.schedule = schedule_;
    record.server = ToUtf8(settings_.Host()) + ":" + std::to_string(settings_.Port());
    record.user = ToUtf8(settings_.User());
    record.database = files_.database;
    record.file = files_.backupFile;
    // A failed backup left no file of its own; the one at that path is an earlier one.
    if (kind == JobKind::Restore || outcome == JobOutcome::Succeeded)
        if (std::optional<std::uint64_t> size = FileSize(record.file))
            record.size = static_cast<std::int64_t>(*size);
    record.durationMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_)
            .count();
    record.outcome = outcome;
    if (outcome == JobOutcome::Failed)
        record.error = FirstErrorLine(errorOutput);
    // The job's own result stands even when its record cannot be kept.
    history_.Append(record);
}

void JobController::RecordNotLaunched(const AskedJob& job, std::string_view reason) {
    // Nothing was validated, perhaps: the server and account as the input named them.
    ConnectionInput input = host_.ReadConnectionInput();
    JobRecord record;
    record.start = LocalTimeText(job.unixSeconds);
    record.kind = JobKindName(job.kind);
    record.origin = origin_;
    record.schedule = schedule_;
    record.server = ToUtf8(TrimWhite(input.host)) + ":" + ToUtf8(TrimWhite(input.port));
    record.user = ToUtf8(TrimWhite(input.user));
    record.database = job.database;
    record.file = job.file;
    record.durationMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - job.at)
            .count();
    record.outcome = JobOutcome::Failed;
    record.error = FirstErrorLine(reason);
    history_.Append(record);
}

void JobController::Finish(JobOutcome outcome, std::string_view errorOutput, std::u16string message) {
    JobKind kind = kind_;
    EnterPhase(JobPhase::Finishing);
    host_.KillTimer(kJobTimerId);
    host_.WatchJobFolder(-1);
    watch_ = FolderWatch();
    steps_.reset();
    summary_.duration =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
    if (outcome == JobOutcome::Succeeded) {
        // A last reading: a short job may end before the first tick, and a backup names its last table late.
        if (probe_ && estimator_)
            estimator_->Update(probe_->Sample(summary_.duration));
        summary_.file = files_.progress.resultFile;
        summary_.size = FileSize(summary_.file).value_or(0);
        summary_.tables = probe_ ? probe_->TablesSeen() : 0;
        if (kind == JobKind::Restore) {
            summary_.database = files_.database;
            summary_.safetyCopy = files_.safetyCopy;
        }
        if (estimator_)
            host_.JobProgressed(kind, estimator_->Finished());
    }
    probe_.reset();
    estimator_.reset();
    Record(kind, outcome, errorOutput);
    RemoveJobFolder(files_);
    files_ = JobFiles{};
    runningNotice_.clear();
    if (message.empty())
        message = CompletionMessage(kind, outcome, errorOutput,
                                    outcome == JobOutcome::Succeeded ? &summary_ : nullptr);
    host_.JobFinished(kind, outcome == JobOutcome::Succeeded, message);
    EnterPhase(JobPhase::Idle);
}

} // namespace tidewell
