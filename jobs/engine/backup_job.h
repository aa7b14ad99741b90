#pragma once

#include "backup_selection.h"
#include "job_controller.h"
#include "program_run.h"

#include <string>
#include <string_view>

namespace tidewell {

// How a job's start ended: launched, refused before anything was written (unusable input, the user said no),
// or failed (no connection to the server, a file that could not be written).
enum class JobStart { Started, Refused, Failed };

// Shown on the backup page while a dump that locks the tables runs.
inline constexpr std::u16string_view kWritersBlockedNotice = u"数据库中有非事务表, 备份期间写入将被阻塞";

// Shown when a backup that could be made by several dump programs is made by one, and why.
inline constexpr std::u16string_view kOneDumpNoLockRight =
    u"账号没有RELOAD或LOCK TABLES权限, 由一个备份程序备份";
inline constexpr std::u16string_view kOneDumpChosen = u"按设置由一个备份程序备份";
// The control connection of several dump programs speaks to the server directly, in the clear or with the
// client library's own TLS defaults: a tunnel or TLS settings of the user's keep the backup to one program.
inline constexpr std::u16string_view kOneDumpRemote = u"通过SSH隧道或指定的安全连接设置时由一个备份程序备份";
inline constexpr std::u16string_view kOneDumpPart = u"备份部分内容时由一个备份程序备份";

// Dump programs at the same time when nothing else is asked: as many as the restore's clients.
int DefaultBackupJobs();

struct BackupOptions {
    // The program that compresses a ".zst" backup as the dump is written ("tidewell-feed --pack").
    std::string packer = ProgramLayout::OfThisProgram().InternalProgram("tidewell-feed");
    // What of the database goes into the backup; by default all of it, dumped as it always was.
    BackupSelection selection;
    // The program that runs several dump programs on one snapshot ("tidewell-feed --dump").
    std::string feeder = ProgramLayout::OfThisProgram().InternalProgram("tidewell-feed");
    // Dump programs at the same time; 1: one, as a backup always was.
    int jobs = DefaultBackupJobs();
};

// Starts one backup of one database into a file (its path ends in ".mysql", or ".mysql.zst" for a compressed
// one) and its sidecar. Returns once the script runs; the controller sees its end. Every refusal is shown on
// the host.
class BackupJob {
public:
    static JobStart Start(JobController& controller, std::u16string_view database,
                          std::u16string_view backupFile, const BackupOptions& options = {});
};

} // namespace tidewell
