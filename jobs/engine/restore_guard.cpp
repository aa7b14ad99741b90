#include "restore_guard.h"
#include "error_output.h"

#include "database_connection.h"
#include "text.h"
#include "user_folders.h"

#include <cstdint>
#include <type_traits>

namespace tidewell {

namespace {

constexpr std::string_view kLockPrefix = "tidewell-restore:";
// MySQL refuses longer lock names.
constexpr size_t kMaxLockName = 64;

size_t Characters(std::string_view utf8) {
    size_t count = 0;
    for (char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// A lock name's digest: two names that meet here only keep each other waiting, never restore at once.
std::string Digest(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string digits;
    for (int shift = 60; shift >= 0; shift -= 4)
        digits += kHex[(hash >> shift) & 15];
    return digits;
}

// The first column of the one row the statement gives as a number; none for NULL, an error or no row.
std::optional<std::int64_t> NumberOf(DatabaseConnection& connection, const std::string& statement) {
    std::optional<std::int64_t> number;
    if (connection.Query(statement) == kDbOk && !connection.IsEmpty() && !connection.AtEnd())
        std::visit(
            [&](auto value) {
                if constexpr (std::is_arithmetic_v<decltype(value)>)
                    number = static_cast<std::int64_t>(value);
            },
            connection.ReadColumn("n"));
    connection.FreeResult();
    return number;
}

std::string Literal(DatabaseConnection& connection, std::string_view text) {
    return "'" + connection.Escape(text) + "'";
}

class StepsWithGuard : public JobSteps {
public:
    StepsWithGuard(std::unique_ptr<JobSteps> steps, RestoreGuard guard)
        : steps_(std::move(steps)), guard_(std::move(guard)) {}

    std::variant<Next, End> StepEnded(JobOutcome outcome, std::string_view errorOutput,
                                      JobFiles& files) override {
        return steps_->StepEnded(outcome, errorOutput, files);
    }

private:
    std::unique_ptr<JobSteps> steps_;
    RestoreGuard guard_; // let go of only after the steps, the last of which may put the database back
};

} // namespace

std::string RestoreLockName(std::string_view database) {
    std::string name = std::string(kLockPrefix) + std::string(database);
    if (Characters(name) <= kMaxLockName)
        return name;
    return std::string(kLockPrefix) + "#" + Digest(database);
}

std::u16string RestoreBusyMessage(std::u16string_view database) {
    return u"数据库\"" + std::u16string(database) + u"\"正在被另一个恢复任务使用, 请稍候再试!";
}

bool RestoreRunsOn(DatabaseConnection& connection, std::string_view database) {
    std::optional<std::int64_t> holder = NumberOf(
        connection, "SELECT IS_USED_LOCK(" + Literal(connection, RestoreLockName(database)) + ") AS n");
    return holder.has_value();
}

RestoreGuard::RestoreGuard(std::unique_ptr<DatabaseConnection> connection)
    : connection_(std::move(connection)) {}
RestoreGuard::RestoreGuard(RestoreGuard&&) noexcept = default;
RestoreGuard& RestoreGuard::operator=(RestoreGuard&&) noexcept = default;
// The record goes first: once the lock is free, another restore may begin and must not be taken for this one.
RestoreGuard::~RestoreGuard() {
    record_.reset();
}

std::variant<RestoreGuard, JobStart> RestoreGuard::Take(JobHost& host, const JobConnection& login,
                                                        std::string_view database) {
    auto connection = std::make_unique<DatabaseConnection>(login.host, login.user, login.password, login.port,
                                                           login.Route());
    // Statements need a database in use; this one is always there. The name goes as UTF-8, whatever it holds.
    if (connection->State() == kNotConnected ||
        connection->SelectDatabase("information_schema", "utf8mb4") == kNotConnected) {
        ShowConnectFailure(host, login, connection->ConnectError());
        return JobStart::Failed;
    }
    // The lock lasts as long as the connection: an idle one must not be closed by the server halfway
    // through a long restore.
    connection->Query("SET SESSION wait_timeout = 31536000");
    connection->FreeResult();
    std::optional<std::int64_t> taken = NumberOf(
        *connection, "SELECT GET_LOCK(" + Literal(*connection, RestoreLockName(database)) + ", 0) AS n");
    if (taken == 1)
        return RestoreGuard(std::move(connection));
    if (taken == 0) {
        host.ShowMessage(RestoreBusyMessage(FromUtf8(database)), kMessageNotice);
        return JobStart::Refused;
    }
    host.ShowMessage(u"数据恢复失败!" + ErrorLinesText(connection->StatementError()), kMessageNotice);
    return JobStart::Failed;
}

bool RestoreGuard::Record(JobHost& host, const RestoreRecord& record) {
    record_ = PublishRestoreRecord(record);
    if (record_)
        return true;
    host.ReportFileError(RunningRestoresFolder());
    return false;
}

RestoreRecord RecordOfRestore(const JobController& controller, std::string_view database,
                              std::string_view backupFile, std::string_view safetyCopy, bool created) {
    const ConnectionSettings& settings = controller.Settings();
    RestoreRecord record;
    record.database = std::string(database);
    record.backupFile = std::string(backupFile);
    record.safetyCopy = std::string(safetyCopy);
    record.created = created;
    record.startSeconds = UnixSecondsNow();
    record.host = ToUtf8(settings.Host());
    record.port = settings.Port();
    record.user = ToUtf8(settings.User());
    record.dumpProgram = ToUtf8(settings.DumpProgramPath());
    record.history = controller.History().Path();
    record.origin = controller.Origin();
    record.schedule = controller.ScheduleId();
    return record;
}

std::unique_ptr<JobSteps> GuardedSteps(std::unique_ptr<JobSteps> steps, RestoreGuard guard) {
    return std::make_unique<StepsWithGuard>(std::move(steps), std::move(guard));
}

} // namespace tidewell
