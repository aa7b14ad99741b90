#include "job_page.h"

#include "backup_job.h"
#include "file_dialog.h"
#include "files.h"
#include "message_box.h"
#include "page_support.h"
#include "restore_job.h"
#include "text.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tidewell {

void JobPage::OnCreate() {
    if (layout_.browseFillsFirstBox) {
        firstBox_.CreateEdit(layout_.firstBox, *this);
        browse_ = AddButton(layout_.browseButton, u"浏览(B)", kBrowseId);
        secondBox_.CreateEdit(layout_.secondBox, *this);
    } else {
        firstBox_.CreateEdit(layout_.firstBox, *this);
        secondBox_.CreateEdit(layout_.secondBox, *this);
        browse_ = AddButton(layout_.browseButton, u"浏览(B)", kBrowseId);
    }
    start_ = AddButton(layout_.startButton, layout_.startText, kStartId);
}

void JobPage::OnPaint(Canvas& canvas, const Rect& dirty) {
    CDiyWnd::OnPaint(canvas, dirty);
    if (running_) {
        DrawWaitingLine(canvas, ClientSize(), layout_.waitingLine);
        if (controller_ && !controller_->RunningNotice().empty())
            DrawWaitingLine(canvas, ClientSize(), controller_->RunningNotice(), -5);
        return;
    }
    DrawBoxLabel(canvas, layout_.firstBox, layout_.firstLabel);
    DrawBoxLabel(canvas, layout_.secondBox, layout_.secondLabel);
}

void JobPage::OnControlClicked(unsigned id) {
    if (id == kBrowseId)
        Browse();
    else if (id == kStartId)
        StartJob();
}

void JobPage::ShowControls(bool show) {
    for (Window* w : {static_cast<Window*>(browse_), static_cast<Window*>(start_)})
        if (w)
            show ? w->Show() : w->Hide();
    firstBox_.Field().SetVisible(show);
    secondBox_.Field().SetVisible(show);
    Invalidate();
}

void JobPage::EnterRunningLook() {
    running_ = true;
    ShowControls(false);
}

void JobPage::OnJobFinished(std::u16string_view message, bool tell) {
    if (tell)
        ShowMessage(message, kMessageNotice);
    running_ = false;
    ShowControls(true);
}

CBackup::CBackup()
    : JobPage(Layout{Rect{160, 40, 260, 62}, Rect{160, 112, 340, 134}, Rect{350, 112, 410, 134},
                     Rect{160, 184, 320, 206}, u"需要备份数据库:", u"请指定备份文件:", u"开始备份数据库",
                     u"正在进行数据备份, 完成后会有消息提示, 请耐心等侯...", false}) {}

namespace {
// Both pages choose plain and compressed backups.
FileDialogOptions BackupFileDialog(std::u16string_view title, bool confirmOverwrite) {
    FileDialogOptions options;
    options.title = std::u16string(title);
    options.filterName = u"备份文件(*.mysql)";
    options.filterPattern = u"*.mysql";
    options.defaultSuffix = u"mysql";
    options.secondFilterName = u"压缩备份文件(*.mysql.zst)";
    options.secondFilterPattern = u"*.mysql.zst";
    options.secondDefaultSuffix = u"mysql.zst";
    options.confirmOverwrite = confirmOverwrite;
    return options;
}

// An existing file may be chosen when the backup can later be moved over it: it must be a file, in a folder
// we may write. Nothing is deleted now; the backup replaces it only when it succeeds.
bool CanBeReplaced(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return true;
    if (!S_ISREG(status.st_mode))
        return false;
    std::string folder = path.substr(0, path.find_last_of('/') + 1);
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}
} // namespace

void CBackup::Browse() {
    FileDialogOptions options = BackupFileDialog(u"指定备份文件名", true);
    std::optional<std::string> chosen = ChooseSaveFile(this, options);
    if (!chosen)
        return;
    if (!CanBeReplaced(*chosen)) {
        ShowMessage(u"文件已经存在且无法被删除, 操作取消!", kMessageNotice);
        return;
    }
    FileBox().SetEditText(FromUtf8(*chosen));
}

void CBackup::StartJob() {
    std::u16string database = TrimmedText(DatabaseBox());
    if (database.empty()) {
        ShowMessage(u"请输入要备份的数据库名!", kMessageNotice);
        return;
    }
    std::u16string file = TrimmedText(FileBox());
    if (file.empty()) {
        ShowMessage(u"请设置备份文件名称!", kMessageNotice);
        return;
    }
    if (!HasBackupExtension(file)) {
        ShowMessage(u"备份文件名不合法!", kMessageNotice);
        return;
    }
    if (Controller() && BackupJob::Start(*Controller(), database, file) == JobStart::Started)
        EnterRunningLook();
}

CRestore::CRestore()
    : JobPage(Layout{Rect{160, 40, 340, 62}, Rect{160, 112, 260, 134}, Rect{350, 40, 410, 62},
                     Rect{160, 184, 320, 206}, u"请选择备份文件:", u"恢复后的名称:", u"开始恢复数据库",
                     u"正在进行数据恢复, 完成后会有消息提示, 请耐心等侯...", true}) {}

void CRestore::Browse() {
    FileDialogOptions options = BackupFileDialog(u"请选择备份文件", false);
    std::optional<std::string> chosen = ChooseOpenFile(this, options);
    if (!chosen)
        return;
    if (PathExists(*chosen))
        FileBox().SetEditText(FromUtf8(*chosen));
    else
        ShowMessage(u"目标文件不存在!", kMessageNotice);
}

void CRestore::StartJob() {
    std::u16string target = TrimmedText(TargetBox());
    if (target.empty()) {
        ShowMessage(u"请输入恢复后的数据库名!", kMessageNotice);
        return;
    }
    std::u16string file = TrimmedText(FileBox());
    if (file.empty()) {
        ShowMessage(u"请选择用于恢复的备份文件!", kMessageNotice);
        return;
    }
    if (!HasBackupExtension(file)) {
        ShowMessage(u"备份文件名不合法!", kMessageNotice);
        return;
    }
    if (Controller() && RestoreJob::Start(*Controller(), target, file) == JobStart::Started)
        EnterRunningLook();
}

} // namespace tidewell
