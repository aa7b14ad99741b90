#include "job_folder.h"

#include "file_creation.h"
#include "files.h"
#include "job_connection.h"
#include "mysql_programs.h"
#include "process.h"
#include "work_folder.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tidewell {

namespace {

constexpr std::string_view kFolderPrefix = "job-";
constexpr std::string_view kStateFile = "Job.state";

// "<pid>\0<temporary>\0<temporary>\0...": paths may hold any byte but NUL.
struct JobState {
    int pid = -1;
    std::vector<std::string> temporaries;
};

std::optional<JobState> ReadJobState(const OwnFolder& folder) {
    std::optional<std::string> read = folder.ReadFile(kStateFile, 1 << 16);
    if (!read)
        return std::nullopt;
    const std::string& text = *read;
    JobState state;
    size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos)
            break;
        std::string word = text.substr(start, end - start);
        start = end + 1;
        if (first) {
            if (word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;
            state.pid = std::stoi(word);
            first = false;
        } else if (!word.empty() && word.front() == '/') {
            state.temporaries.push_back(std::move(word));
        }
    }
    if (first)
        return std::nullopt;
    return state;
}

bool WaitForGroupEnd(int group, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (ProcessGroupHasLiving(group)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The group is the killed run's job when its leader still runs that folder's script, or when the leader is
// gone but the group lives on (a group id is never given to a new process while its group exists).
bool IsJobGroup(int group, const std::string& folder) {
    std::string commandLine = ProcessCommandLine(group);
    if (commandLine.empty())
        return ProcessGroupHasLiving(group);
    return commandLine.starts_with(std::string("/bin/sh") + '\0' + folder);
}

// A temporary that a killed job left beside its target, where the file system had no unnamed files: only a
// regular file of this user's whose name is one of our temporaries' ("<name>.part-XXXXXX"), removed from
// its own folder, a link never followed.
void RemoveLeftoverTemporary(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || path.front() != '/')
        return;
    std::string name = path.substr(slash + 1);
    size_t part = name.rfind(".part-");
    if (part == std::string::npos || name.size() != part + 6 + 6)
        return;
    int folder = ::open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
        status.st_uid == ::getuid())
        ::unlinkat(folder, name.c_str(), 0);
    ::close(folder);
}

} // namespace

std::optional<JobFiles> CreateJobFolder(const std::string& workFolder, JobKind kind) {
    // The names the scripts and markers have always had on disk.
    struct Names {
        std::string_view stem, running, finished;
    };
    Names names =
        kind == JobKind::Restore ? Names{"Restore", "rn.txt", "rc.txt"} : Names{"Backup", "bn.txt", "bc.txt"};
    std::optional<std::string> folder = CreatePrivateFolder(workFolder, kFolderPrefix);
    if (!folder)
        return std::nullopt;
    JobFiles files;
    files.folder = *folder;
    std::string stem = *folder + std::string(names.stem);
    files.script = stem + ".sh";
    files.runningMarker = *folder + std::string(names.running);
    files.finishedMarker = *folder + std::string(names.finished);
    files.errorFile = stem + ".err";
    files.programPidFile = stem + ".pid";
    if (kind == JobKind::Restore) {
        files.layoutFile = *folder + "layout.txt";
        files.leaveOutFile = *folder + "leave-out.txt";
    } else {
        files.dumpStatus = stem + ".status";
    }
    return files;
}

bool WriteWorkFiles(JobHost& host, JobFiles& files, const JobConnection& connection,
                    const std::string& script) {
    auto fail = [&](const std::string& path) {
        RemoveJobFolder(files);
        host.ReportFileError(path);
        return false;
    };
    files.optionText = ProgramOptionText(connection);
    files.tunnel = connection.tunnel;
    if (!WriteFileAtomically(files.script, script, 0600))
        return fail(files.script);
    if (!WriteFileAtomically(files.runningMarker, "", 0600))
        return fail(files.runningMarker);
    return true;
}

bool NoteJobProcess(const JobFiles& files, int scriptPid) {
    std::string text = std::to_string(scriptPid);
    text += '\0';
    for (const std::string& path : files.temporaries) {
        text += path;
        text += '\0';
    }
    return WriteFileAtomically(files.folder + std::string(kStateFile), text, 0600);
}

void RemoveJobFolder(const JobFiles& files) {
    for (const std::string& path : files.temporaries)
        DeleteFileForce(path);
    if (!files.folder.empty())
        DeleteFolderTree(files.folder, false);
}

int EndLeftoverJobs(const std::string& workFolder) {
    std::string base = workFolder;
    if (base.empty())
        return 0;
    if (base.back() != '/')
        base += '/';
    std::optional<OwnFolder> work = OwnFolder::Open(base);
    if (!work)
        return 0;
    int found = 0;
    for (const std::string& name : work->Entries()) {
        if (!name.starts_with(kFolderPrefix) || name.size() == kFolderPrefix.size())
            continue;
        // Only a folder that this user alone can have written is read, and what it names is not trusted
        // further than that.
        std::optional<OwnFolder> folder = work->Sub(name);
        if (!folder)
            continue;
        ++found;
        std::string path = base + name + "/";
        std::optional<JobState> state = ReadJobState(*folder);
        if (state && IsJobGroup(state->pid, path)) {
            // The script's trap removes its temporaries itself when it can.
            SignalProcessGroup(state->pid, SIGTERM);
            if (!WaitForGroupEnd(state->pid, std::chrono::seconds(1))) {
                SignalProcessGroup(state->pid, SIGKILL);
                WaitForGroupEnd(state->pid, std::chrono::seconds(1));
            }
        }
        if (state)
            for (const std::string& temporary : state->temporaries)
                RemoveLeftoverTemporary(temporary);
        work->RemoveSub(name);
    }
    return found;
}

} // namespace tidewell
