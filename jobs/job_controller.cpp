#include "job_controller.h"

#include "files.h"
#include "text.h"
#include "user_folders.h"

namespace tidewell {

namespace {

constexpr size_t kMaxErrorLines = 5;
// A script stopped with TERM ends with 143, whether it writes that into its marker or dies of the signal.
constexpr int kCancelledStatus = 143;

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

std::u16string CompletionMessage(JobKind kind, bool succeeded, std::string_view errorOutput) {
    bool backup = kind == JobKind::Backup;
    if (succeeded)
        return backup ? u"数据备份已经完成!" : u"数据恢复已经完成!";
    std::u16string message = backup ? u"数据备份失败!" : u"数据恢复失败!";
    for (const std::string& line : ErrorLines(errorOutput, kMaxErrorLines))
        message += u"\r\n" + FromUtf8(line);
    return message;
}

bool JobHost::RunLeavableWaitPrompt(std::u16string_view title, const WaitRoutine& routine) {
    RunWaitPrompt(title, routine);
    return true;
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

bool JobController::OnSelChanging(int, int to) {
    if (busy_ != JobKind::None) {
        ShowBusyMessage();
        return false;
    }
    if (host_.PageNeedsConnection(to)) {
        if (!settings_.Validate(host_.ReadConnectionInput(), host_)) {
            // No text: the user stopped waiting for the connection test, and knows it.
            if (!settings_.ErrorText().empty())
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

void JobController::SetHistory(JobHistory history, std::string origin, std::string schedule) {
    history_ = std::move(history);
    origin_ = std::move(origin);
    schedule_ = std::move(schedule);
}

void JobController::Launch(JobKind kind, JobFiles files) {
    files_ = std::move(files);
    startSeconds_ = UnixSecondsNow();
    started_ = std::chrono::steady_clock::now();
    host_.SetTimer(kJobTimerId, kJobTimerPeriodMs);
    // A script that cannot even start ends as failed at the next tick, like one that died.
    script_ = ChildProcess::Start({"/bin/sh", files_.script});
    busy_ = kind;
}

void JobController::OnTimer(int id) {
    if (id != kJobTimerId)
        return;
    if (busy_ == JobKind::Backup)
        CheckCompletion(JobKind::Backup);
    if (busy_ == JobKind::Restore)
        CheckCompletion(JobKind::Restore);
}

void JobController::CheckCompletion(JobKind kind) {
    if (PathExists(files_.finishedMarker)) {
        std::optional<int> status = MarkerStatus(files_.finishedMarker);
        // The rename is the script's last step; it is about to end.
        if (script_)
            script_->Wait();
        Finish(kind, status);
        return;
    }
    if (script_ && script_->IsRunning())
        return;
    // The script has ended; it may have renamed its marker just before.
    if (PathExists(files_.finishedMarker)) {
        Finish(kind, MarkerStatus(files_.finishedMarker));
        return;
    }
    std::optional<int> died = script_ ? script_->ExitStatus() : std::nullopt;
    // Whatever a script that wrote no marker said, the job did not complete.
    Finish(kind, died == kCancelledStatus ? died : std::optional<int>(-1));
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
    if (kind == JobKind::Restore || outcome == JobOutcome::Completed)
        record.size = FileSize(record.file).value_or(-1);
    record.durationMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_)
            .count();
    record.outcome = outcome;
    if (outcome != JobOutcome::Completed)
        record.error = FirstErrorLine(errorOutput);
    // The job's own result stands even when its record cannot be kept.
    history_.Append(record);
}

void JobController::Finish(JobKind kind, std::optional<int> status) {
    host_.KillTimer(kJobTimerId);
    script_.reset();
    bool succeeded = status == 0;
    std::string errorOutput;
    if (!succeeded)
        ReadWholeFile(files_.errorFile, errorOutput);
    Record(kind,
           succeeded                    ? JobOutcome::Completed
           : status == kCancelledStatus ? JobOutcome::Cancelled
                                        : JobOutcome::Failed,
           errorOutput);
    for (const std::string* path : {&files_.script, &files_.finishedMarker, &files_.runningMarker,
                                    &files_.optionFile, &files_.errorFile})
        if (!path->empty())
            DeleteFileForce(*path);
    for (const std::string& path : files_.temporaries)
        DeleteFileForce(path);
    files_ = JobFiles{};
    host_.JobFinished(kind, succeeded, CompletionMessage(kind, succeeded, errorOutput));
    busy_ = JobKind::None;
}

} // namespace tidewell
