#pragma once

#include "connection_settings.h"
#include "descriptors.h"
#include "folder_watch.h"
#include "job_folder.h"
#include "job_history.h"
#include "job_host.h"
#include "job_progress_probe.h"
#include "process.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tidewell {

// A job of several scripts run one after the other in the same job files, with steps of its own between
// them (on the user-interface thread): when a script has ended, the job decides what runs next.
class JobSteps {
public:
    virtual ~JobSteps() = default;

    struct Next {
        std::string script;
        // False for a step that must run to its end once begun (putting a database back): a cancel then
        // waits for it.
        bool cancellable = true;
        // Where this script's progress is read; none: as before.
        std::optional<ProgressPlan> progress;
    };
    struct End {
        JobOutcome outcome = JobOutcome::Failed;
        // Empty: the controller's own completion message.
        std::u16string message;
    };

    // The script that ended, how it ended and its error output. files are the job's files; a step may add
    // temporaries to be removed at the job's end.
    virtual std::variant<Next, End> StepEnded(JobOutcome outcome, std::string_view errorOutput,
                                              JobFiles& files) = 0;
};

// What a completed job did, for the completion message and the console's summary.
struct JobSummary {
    std::string file;       // the backup written or the backup read
    std::uint64_t size = 0; // its size
    int tables = 0;         // a backup's tables (and views), a restore's tables; below 0: not known
    std::chrono::milliseconds duration{0};
    std::string database;   // a restore: the database restored into
    std::string safetyCopy; // a restore over an existing database: the copy made of it first, if any
};

// Where the controller stands with its one job. Running: a script of the job runs (or is about to start);
// Cancelling: the job was asked to stop and has until the cancel deadline; Finishing: the job has ended and
// is being told and recorded, still counted as running.
enum class JobPhase { Idle, Running, Cancelling, Finishing };
std::string_view JobPhaseName(JobPhase phase);

// Lets one job run at a time, keeps the user on a running job's page and the window open, gates the job
// pages on valid connection parameters, cancels a job on request, and ends a job when its script has
// finished. Driven by the host's timer 100 and, where the host watches it, the job folder's descriptor.
class JobController {
public:
    // workFolder: the folder for scripts, markers and option files (mode 0700), with or without a final "/".
    JobController(JobHost& host, ConnectionSettings& settings, std::string workFolder);
    JobController(const JobController&) = delete;
    JobController& operator=(const JobController&) = delete;

    // The kind of the job that runs; none when idle.
    std::optional<JobKind> Busy() const;
    JobPhase Phase() const { return phase_; }

    // True when the user may go on to what is asked for: a job of that kind to set up, or none (a page
    // without a job). Refused with the busy message while a job runs; a job first needs valid connection
    // parameters (see CheckConnection).
    bool ReadyFor(std::optional<JobKind> job);
    // Reads and tests the host's connection input. False on failure after its message; without one when
    // the user stopped waiting for the connection test, which the user knows already.
    bool CheckConnection();
    // True when the window may close; false (after the busy message) while a job runs.
    bool OnCloseRequest();
    void OnTimer(int id);
    // The job folder's descriptor became readable: the finished marker may be there.
    void OnJobFolderEvent();

    // Asks the running job to stop: TERM to its process group, whose script then cleans up and reports the
    // cancel. A group still there after kCancelGraceMs is killed and its files removed here. False when no
    // job runs.
    bool Cancel();
    bool Cancelling() const { return phase_ == JobPhase::Cancelling; }
    static constexpr int kCancelGraceMs = 5000;

    // The last job's figures, set when it has ended.
    const JobSummary& LastSummary() const { return summary_; }

    // The last steps of a job's start: arms timer 100, launches the script hidden, sets the busy state. With
    // steps, the job goes on with the scripts they give until they say it has ended.
    void Launch(JobKind kind, JobFiles files, std::unique_ptr<JobSteps> steps = nullptr);
    // A job that was asked for: what, and since when.
    struct AskedJob {
        JobKind kind = JobKind::Backup;
        std::string database;
        std::string file;
        std::int64_t unixSeconds = 0;
        std::chrono::steady_clock::time_point at;
    };
    // A job asked for that never launched (its connection refused, its start failed): its history record,
    // failed with that reason, naming the server and account as they were given.
    void RecordNotLaunched(const AskedJob& job, std::string_view reason);

    // Where the record of every finished job goes, and who ran it ("window", "cli" or "schedule", with the
    // schedule's id). By default the user's history, from the window.
    void SetHistory(JobHistory history, std::string origin, std::string schedule = {});
    // A line for the page while the job runs (what the job means for the database's users); empty for none.
    // Cleared when the job ends.
    void SetRunningNotice(std::u16string notice) { runningNotice_ = std::move(notice); }
    const std::u16string& RunningNotice() const { return runningNotice_; }

    // The moment by which the job is to have ended (a time limit of its whole run); none: no such moment.
    void SetDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) { deadline_ = deadline; }
    // How long a short-lived helper program of the job's start may take: kHelperTimeLimit, or what is left
    // until the deadline when that is less.
    std::chrono::milliseconds HelperLimit() const;

    JobHost& Host() { return host_; }
    ConnectionSettings& Settings() { return settings_; }
    const ConnectionSettings& Settings() const { return settings_; }
    const JobHistory& History() const { return history_; }
    const std::string& Origin() const { return origin_; }
    const std::string& ScheduleId() const { return schedule_; }
    const std::string& WorkFolder() const { return workFolder_; }

private:
    void CheckCompletion();
    void StartScript(bool cancellable);
    void ScriptEnded(JobOutcome outcome);
    // Reads the progress from where files_.progress says, afresh.
    void WatchProgress();
    // message empty: the completion message of the kind and outcome.
    void Finish(JobOutcome outcome, std::string_view errorOutput, std::u16string message);
    void Record(JobKind kind, JobOutcome outcome, std::string_view errorOutput);
    // The one place where the phase changes.
    void EnterPhase(JobPhase next);
    void ShowBusyMessage();
    void SampleProgress();

    JobHost& host_;
    ConnectionSettings& settings_;
    std::string workFolder_;
    JobPhase phase_ = JobPhase::Idle;
    // The running job's kind; None when idle.
    JobKind kind_ = JobKind::None;
    JobFiles files_;
    std::optional<ChildProcess> script_;
    std::u16string runningNotice_;
    std::unique_ptr<JobSteps> steps_;
    bool stepCancellable_ = true;
    FolderWatch watch_;
    // While cancelling: when a group still there is killed.
    std::chrono::steady_clock::time_point cancelDeadline_;
    std::chrono::steady_clock::time_point started_;
    std::optional<ProgressProbe> probe_;
    std::optional<ProgressEstimator> estimator_;
    ProgressView shown_;
    JobSummary summary_;
    JobHistory history_{JobHistory::DefaultPath()};
    std::string origin_ = "window";
    std::string schedule_;
    std::int64_t startSeconds_ = 0;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
};

// The message shown at the end of a job: completed (with the file, its size and the time taken when a summary
// is given), cancelled, or failed followed by the program's first error lines (see ErrorLinesText).
std::u16string CompletionMessage(JobKind kind, JobOutcome outcome, std::string_view errorOutput,
                                 const JobSummary* summary = nullptr);

} // namespace tidewell
