/*
 * Runs a job as a chain of shell scripts and learns how each one ended by polling on a host timer.
 * Launch starts the first script; OnTimer leads to CheckCompletion, which turns the script's
 * marker file, or its end without one, into an outcome; ScriptEnded then asks the steps for a
 * further script or goes on to Finish. busy_ is the state they share: while it is not None, tab
 * changes and closing are refused. The scripts of one job reuse the same files, so the leftovers
 * of one are cleared before the next starts.
 */
#include "job_controller.h"

#include "files.h"
#include "job_support.h"
#include "text.h"

namespace tidewell {

namespace {

constexpr int kMaxErrorLines = 5;
// What a script writes into its marker when it was asked to stop.
constexpr int kCancelledStatus = 143;
// A message box is no place for a whole statement that a program echoes with its error.
constexpr size_t kMaxErrorLineLength = 300;

// The exit status the script wrote into its marker; none when it holds no number.
std::optional<int> MarkerStatus(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text))
        return std::nullopt;
    std::string_view digits = TrimWhite(text);
    // At most nine digits, so the value fits an int and std::stoi cannot throw. An empty marker,
    // or one with a sign, counts as no number.
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return std::stoi(std::string(digits));
}

} // namespace

// Puts a line break before each kept line, so the result can be appended straight to a heading and
// is empty when there is nothing to show. Blank lines do not count towards the five.
std::u16string ErrorLines(std::string_view errorOutput) {
    std::u16string lines;
    int count = 0;
    while (!errorOutput.empty() && count < kMaxErrorLines) {
        size_t end = errorOutput.find('\n');
        std::string_view line = TrimWhite(errorOutput.substr(0, end));
        errorOutput = end == std::string_view::npos ? std::string_view() : errorOutput.substr(end + 1);
        if (line.empty())
            continue;
        std::u16string text = FromUtf8(line);
        if (text.size() > kMaxErrorLineLength) {
            // The limit counts UTF-16 units. When the unit at index 299 is the first half of a
            // pair, the cut moves from 300 to 299 and the pair is left out.
            size_t cut = kMaxErrorLineLength;
            if (text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF)
                --cut; // keep a surrogate pair whole
            text = text.substr(0, cut) + u"...";
        }
        lines += u"\r\n" + text;
        ++count;
    }
    return lines;
}

std::u16string CompletionMessage(JobKind kind, JobOutcome outcome, std::string_view errorOutput) {
    bool backup = kind == JobKind::Backup;
    if (outcome == JobOutcome::Succeeded)
        return backup ? u"数据备份已经完成!" : u"数据恢复已经完成!";
    if (outcome == JobOutcome::Cancelled)
        return backup ? u"数据备份已取消!" : u"数据恢复已取消!";
    return (backup ? u"数据备份失败!" : u"数据恢复失败!") + ErrorLines(errorOutput);
}

void JobHost::ReportFileError(std::string_view path) {
    ShowMessage(u"无法创建或读写文件\"" + FromUtf8(path) + u"\", 操作取消!", kMessageNotice);
}

void JobHost::JobFinished(JobKind, bool, std::u16string_view message) {
    ShowMessage(message, kMessageNotice);
}

JobController::JobController(JobHost& host, ConnectionSettings& settings, std::string workFolder)
    : host_(host), settings_(settings), workFolder_(std::move(workFolder)) {
    if (workFolder_.empty() || workFolder_.back() != '/')
        workFolder_ += '/';
}

void JobController::ShowBusyMessage() {
    host_.ShowMessage(busy_ == JobKind::Backup ? u"正在进行数据备份，请稍侯再试!"
                                               : u"正在进行数据恢复，请稍侯再试!",
                      kMessageNotice);
}

// False refuses the change. A running job is looked at first, so Validate does not touch settings_
// while one is under way. Tabs 1 and 2 need a valid connection; the others open without one.
bool JobController::OnSelChanging(int, int to) {
    if (busy_ != JobKind::None) {
        ShowBusyMessage();
        return false;
    }
    if (to == 1 || to == 2) {
        if (!settings_.Validate(host_.ReadConnectionInput(), host_)) {
            host_.ShowMessage(settings_.ErrorText(), kMessageNotice);
            return false;
        }
    }
    return true;
}

bool JobController::OnCloseRequest() {
    if (busy_ == JobKind::None)
        return true;
    ShowBusyMessage();
    return false;
}

// steps may be null: the job then ends with its single script. files_ and steps_ are replaced
// without a look at busy_, so the caller must have made sure that no job is running.
void JobController::Launch(JobKind kind, JobFiles files, std::unique_ptr<JobSteps> steps) {
    files_ = std::move(files);
    steps_ = std::move(steps);
    stepCancellable_ = true;
    host_.SetTimer(kJobTimerId, kJobTimerPeriodMs);
    busy_ = kind;
    StartScript();
}

void JobController::StartScript() {
    // A script that cannot even start ends as failed at the next tick, like one that died.
    script_ = ChildProcess::Start({"/bin/sh", files_.script});
}

void JobController::OnTimer(int id) {
    if (id != kJobTimerId || busy_ == JobKind::None)
        return;
    CheckCompletion();
}

void JobController::CheckCompletion() {
    // A marker without a readable number gives no status, which equals neither 0 nor 143 and so
    // counts as failed.
    auto outcomeOf = [](std::optional<int> status) {
        if (status == 0)
            return JobOutcome::Succeeded;
        return status == kCancelledStatus ? JobOutcome::Cancelled : JobOutcome::Failed;
    };
    if (PathExists(files_.finishedMarker)) {
        std::optional<int> status = MarkerStatus(files_.finishedMarker);
        // The rename is the script's last step; it is about to end.
        if (script_)
            script_->Wait();
        ScriptEnded(outcomeOf(status));
        return;
    }
    // Still running and no marker yet: the next tick looks again.
    if (script_ && script_->IsRunning())
        return;
    // The script has ended; it may have renamed its marker just before.
    if (PathExists(files_.finishedMarker)) {
        ScriptEnded(outcomeOf(MarkerStatus(files_.finishedMarker)));
        return;
    }
    ScriptEnded(JobOutcome::Failed);
}

void JobController::ScriptEnded(JobOutcome outcome) {
    script_.reset();
    std::string errorOutput;
    // Read before the loop below deletes the file for the next script.
    if (outcome == JobOutcome::Failed)
        ReadWholeFile(files_.errorFile, errorOutput);
    if (!steps_) {
        Finish(outcome, CompletionMessage(busy_, outcome, errorOutput));
        return;
    }
    // Each further script runs in the same files; one that cannot be written ends its step as failed.
    for (;;) {
        std::variant<JobSteps::Next, JobSteps::End> next = steps_->StepEnded(outcome, errorOutput, files_);
        if (auto* end = std::get_if<JobSteps::End>(&next)) {
            Finish(end->outcome, end->message);
            return;
        }
        const JobSteps::Next& step = std::get<JobSteps::Next>(next);
        // The old marker must be gone before the next script starts, or the next tick would take
        // it for that script's end. An old error file could likewise be reported as the new
        // script's errors.
        DeleteFileForce(files_.finishedMarker);
        DeleteFileForce(files_.errorFile);
        if (WriteFileAtomically(files_.script, step.script, 0600) &&
            WriteFileAtomically(files_.runningMarker, "", 0600)) {
            stepCancellable_ = step.cancellable;
            StartScript();
            return;
        }
        // The loop hands this failure to the steps as if the script had run and failed, so they
        // can still choose another step or end the job with their own message.
        outcome = JobOutcome::Failed;
        errorOutput = "cannot write " + files_.script;
    }
}

// busy_ is cleared last, so a close request or tab change that arrives while the host is being
// told is still refused. The host gets false for a cancelled job as for a failed one; the message
// tells them apart.
void JobController::Finish(JobOutcome outcome, const std::u16string& message) {
    JobKind kind = busy_;
    host_.KillTimer(kJobTimerId);
    script_.reset();
    steps_.reset();
    RemoveWorkFiles(files_);
    files_ = JobFiles{};
    runningNotice_.clear();
    host_.JobFinished(kind, outcome == JobOutcome::Succeeded, message);
    busy_ = JobKind::None;
}

} // namespace tidewell
