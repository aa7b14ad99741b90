/*
 * Checks the database and file name typed for a job and returns the first complaint, or an empty
 * string when both pass.
 */
#include "job_inputs.h"

#include "backup_file.h"
#include "files.h"
#include "text.h"

namespace tidewell {

std::u16string JobInputError(JobKind kind, std::string_view database, std::string_view file) {
    bool backup = kind == JobKind::Backup;
    if (TrimWhite(database).empty())
        return backup ? u"请输入要备份的数据库名!" : u"请输入恢复后的数据库名!";
    return JobFileError(kind, file);
}

std::u16string JobFileError(JobKind kind, std::string_view file) {
    bool backup = kind == JobKind::Backup;
    // The path is judged trimmed, so white space around it does not spoil the extension or the
    // lookup.
    std::string_view path = TrimWhite(file);
    if (path.empty())
        return backup ? u"请设置备份文件名称!" : u"请选择用于恢复的备份文件!";
    if (!HasBackupExtension(path))
        return u"备份文件名不合法!";
    // Told before anything is asked of the server or a program.
    if (!backup && !PathExists(std::string(path)))
        return u"目标文件不存在!";
    return {};
}

} // namespace tidewell
