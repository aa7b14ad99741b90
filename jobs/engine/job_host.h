#pragma once

#include "job_progress.h"
#include "message_types.h"
#include "remote_settings.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace tidewell {

// What the connection page's five input boxes hold.
struct ConnectionInput {
    std::u16string host;
    std::u16string port;
    std::u16string user;
    std::u16string password;
    std::u16string dumpProgram;
    // The secure-connection choice and the SSH fields.
    RemoteSettings remote{};
};

enum class JobKind { None = 0, Backup = 1, Restore = 2 };
// Interrupted: the program that ran the job was killed; a later start found what it had left and recorded it.
enum class JobOutcome { Succeeded, Failed, Cancelled, Interrupted };

inline constexpr int kJobTimerId = 100;
inline constexpr int kJobTimerPeriodMs = 100;

// The side of the wait prompt that its worker routine sees. Called from the worker thread.
class WaitPrompt {
public:
    virtual ~WaitPrompt() = default;
    virtual void SetLine(std::u16string_view text) = 0;
    virtual void MarkClosable() = 0;
    virtual void PostClose() = 0;
    // How long the prompt stays up after its work is done so that the user can read it. A console shows no
    // prompt and has nothing to wait for.
    virtual std::chrono::milliseconds ClosePause() const { return std::chrono::milliseconds(400); }
};

using WaitRoutine = std::function<void(WaitPrompt&)>;

// Everything the jobs and the job controller need from the program around them: the main window is one host,
// the command line and the tests are others. Called on the user-interface thread.
class JobHost {
public:
    virtual ~JobHost() = default;

    // Type 2 (a notice) returns 1; types 1 and 3 (a yes/no question; 3 defaults to no) return 6 or 7.
    virtual int ShowMessage(std::u16string_view text, int type) = 0;
    // Runs the routine on a thread of its own behind a modal prompt; returns once the routine asked the
    // prompt to close.
    virtual void RunWaitPrompt(std::u16string_view title, const WaitRoutine& routine) = 0;
    // The same, but the user may stop waiting (Escape, the prompt's close button): false then, at once,
    // while the routine runs on unseen to its end, so it must own what it uses. True when it finished. A
    // host whose prompt cannot be left simply waits.
    virtual bool RunLeavableWaitPrompt(std::u16string_view title, const WaitRoutine& routine);
    virtual void SetTimer(int id, int periodMs) = 0;
    virtual void KillTimer(int id) = 0;
    // The connection page's boxes, read when a job page is asked for.
    virtual ConnectionInput ReadConnectionInput() = 0;
    // Whether an SSH host's unknown key may be shown to the user with its fingerprint and, on yes, trusted
    // from then on. A host that cannot ask (the command line) refuses the connection and says how to accept
    // the key.
    virtual bool AsksAboutHostKeys() const { return false; }

    // A file the job could not create, write or read, with why when that is known (on a line of its own);
    // the job has stopped.
    virtual void ReportFileError(std::string_view path, std::u16string_view reason = {});
    // The page's completion routine: tells the user and restores the page. The job is still counted as
    // running while it runs. A cancelled job has not succeeded.
    virtual void JobFinished(JobKind kind, bool succeeded, std::u16string_view message);
    // A descriptor that becomes readable when the running job may have ended (-1: nothing to watch any
    // more). A host with an event loop then calls JobController::OnJobFolderEvent; the timer stays the
    // fallback.
    virtual void WatchJobFolder(int fd);
    // The running job's progress has changed (at most once a tick).
    virtual void JobProgressed(JobKind kind, const ProgressView& progress);
};

} // namespace tidewell
