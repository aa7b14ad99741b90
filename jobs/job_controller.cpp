#include "job_controller.h"

#include "files.h"
#include "text.h"

namespace tidewell {

namespace {

constexpr int kMaxErrorLines = 5;
// A message box is no place for a whole statement that a program echoes with its error.
constexpr size_t kMaxErrorLineLength = 300;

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
    int lines = 0;
    while (!errorOutput.empty() && lines < kMaxErrorLines) {
        size_t end = errorOutput.find('\n');
        std::string_view line = TrimWhite(errorOutput.substr(0, end));
        errorOutput = end == std::string_view::npos ? std::string_view() : errorOutput.substr(end + 1);
        if (line.empty())
            continue;
        std::u16string text = FromUtf8(line);
        if (text.size() > kMaxErrorLineLength) {
            size_t cut = kMaxErrorLineLength;
            if (text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF)
                --cut; // keep a surrogate pair whole
            text = text.substr(0, cut) + u"...";
        }
        message += u"\r\n" + text;
        ++lines;
    }
    return message;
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

void JobController::Launch(JobKind kind, JobFiles files) {
    files_ = std::move(files);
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
        Finish(kind, status == 0);
        return;
    }
    if (script_ && script_->IsRunning())
        return;
    // The script has ended; it may have renamed its marker just before.
    if (PathExists(files_.finishedMarker)) {
        Finish(kind, MarkerStatus(files_.finishedMarker) == 0);
        return;
    }
    Finish(kind, false);
}

void JobController::Finish(JobKind kind, bool succeeded) {
    host_.KillTimer(kJobTimerId);
    script_.reset();
    std::string errorOutput;
    if (!succeeded)
        ReadWholeFile(files_.errorFile, errorOutput);
    for (const std::string* path : {&files_.script, &files_.finishedMarker, &files_.runningMarker,
                                    &files_.optionFile, &files_.errorFile})
        if (!path->empty())
            DeleteFileForce(*path);
    for (const std::string& path : files_.temporaries)
        DeleteFileForce(path);
    files_ = JobFiles{};
    runningNotice_.clear();
    host_.JobFinished(kind, succeeded, CompletionMessage(kind, succeeded, errorOutput));
    busy_ = JobKind::None;
}

} // namespace tidewell
