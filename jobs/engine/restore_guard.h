#pragma once

#include "backup_job.h"
#include "job_connection.h"
#include "job_controller.h"
#include "restore_record.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tidewell {

class DatabaseConnection;

// The name of the server's lock that one restore of the database holds: the same for every program and
// machine that reaches that server. A name too long for MySQL's 64 characters ends in a digest instead.
std::string RestoreLockName(std::string_view database);
// "数据库"…"正在被另一个恢复任务使用, 请稍候再试!"
std::u16string RestoreBusyMessage(std::u16string_view database);

// True while a restore of the database holds its lock on the server the connection reaches; a backup then
// would read a database that is being emptied and refilled.
bool RestoreRunsOn(DatabaseConnection& connection, std::string_view database);

// What keeps one restore of a database from meeting another, and tells of it when its program is killed:
// the server's lock, held on a connection of its own for the whole job (safety copy, restore and put-back),
// and the job's record in the state folder. Both go with the object.
class RestoreGuard {
public:
    // Takes the lock at once. Refused, after telling the host, when another restore holds it; failed when
    // the server cannot be asked.
    static std::variant<RestoreGuard, JobStart> Take(JobHost& host, const JobConnection& login,
                                                     std::string_view database);

    RestoreGuard(RestoreGuard&&) noexcept;
    RestoreGuard& operator=(RestoreGuard&&) noexcept;
    ~RestoreGuard();

    // Publishes the job's record, before the restore's first change to the server. False after telling
    // the host.
    bool Record(JobHost& host, const RestoreRecord& record);

private:
    explicit RestoreGuard(std::unique_ptr<DatabaseConnection> connection);

    std::unique_ptr<DatabaseConnection> connection_;
    std::optional<HeldFile> record_;
};

// The record of a restore that the controller is about to run.
RestoreRecord RecordOfRestore(const JobController& controller, std::string_view database,
                              std::string_view backupFile, std::string_view safetyCopy, bool created);

// The job's steps, with the guard kept until the job has ended.
std::unique_ptr<JobSteps> GuardedSteps(std::unique_ptr<JobSteps> steps, RestoreGuard guard);

} // namespace tidewell
