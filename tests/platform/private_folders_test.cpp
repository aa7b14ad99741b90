#include "files.h"
#include "test_support.h"
#include "work_folder.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tidewell {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

using test::AsNobody;
using test::kNobody;

bool Make(const std::string& path, mode_t mode) {
    return ::mkdir(path.c_str(), mode) == 0 && ::chmod(path.c_str(), mode) == 0;
}

// What another user can plant where it may write: a run folder with a free lock whose job folder names a
// file of ours in its state and holds a link, under the option file's name, to another.
bool PlantRunFolder(const std::string& folder, const std::string& victim, const std::string& linked) {
    int lock = ::open((folder + "/run.lock").c_str(), O_CREAT | O_WRONLY, 0666);
    bool ok = lock >= 0 && ::close(lock) == 0;
    std::string job = folder + "/job-planted";
    std::string state = "1";
    state += '\0';
    state += victim;
    state += '\0';
    return ok && Make(job, 0700) && ::symlink(linked.c_str(), (job + "/Backup.cnf").c_str()) == 0 && [&] {
        int fd = ::open((job + "/Job.state").c_str(), O_CREAT | O_WRONLY, 0600);
        bool written = fd >= 0 && ::write(fd, state.data(), state.size()) == ssize_t(state.size());
        return ::close(fd) == 0 && written;
    }();
}

TEST(OwnFolder, IsOnlyAFolderOfThisUsersAloneReachedWithoutALink) {
    TempFolder temp;
    std::string own = temp / "own";
    ASSERT_TRUE(Make(own, 0700));
    ASSERT_EQ(::symlink(own.c_str(), (temp / "link").c_str()), 0);
    ASSERT_TRUE(Make(temp / "open", 0755));
    ASSERT_TRUE(Make(temp / "shared", 01777));
    ASSERT_TRUE(Make(temp / "theirs", 0700));
    ASSERT_EQ(::chown((temp / "theirs").c_str(), kNobody, kNobody), 0);
    WriteFile(temp / "file", "x");
    struct Row {
        const char* name;
        bool own;
    };
    for (Row row : {Row{"own", true}, Row{"link", false}, Row{"open", false}, Row{"shared", false},
                    Row{"theirs", false}, Row{"file", false}, Row{"missing", false}}) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(OwnFolder::Open(temp / row.name).has_value(), row.own);
        std::optional<OwnFolder> parent = OwnFolder::Open(temp.Path());
        ASSERT_TRUE(parent);
        EXPECT_EQ(parent->Sub(row.name).has_value(), row.own);
    }
}

// Where XDG_RUNTIME_DIR names a folder that is not this user's own (unset under cron or sudo, or a shared
// one), the runs go to a folder of the cache folder that is made for this user alone.
TEST(PrivateRunParent, IsNeverAFolderOtherUsersShare) {
    TempFolder temp;
    ASSERT_TRUE(Make(temp / "shared", 01777));
    std::string runtime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    std::string cache = std::getenv("XDG_CACHE_HOME");
    ::setenv("XDG_CACHE_HOME", (temp / "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (temp / "shared").c_str(), 1);
    EXPECT_EQ(PrivateRunParent(), temp / "cache/tidewell");
    ::unsetenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(::chmod((temp / "cache/tidewell").c_str(), 0755), 0);
    EXPECT_EQ(PrivateRunParent(), temp / "cache/tidewell");
    EXPECT_TRUE(OwnFolder::Open(temp / "cache/tidewell")) << "made private again";
    ASSERT_TRUE(Make(temp / "runtime", 0700));
    ::setenv("XDG_RUNTIME_DIR", (temp / "runtime").c_str(), 1);
    EXPECT_EQ(PrivateRunParent(), temp / "runtime");
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

// Folders planted by another user, in a shared folder or (as root may find them) in our own, are never
// cleared, whatever they name; our own abandoned folder is, its links removed and never followed; a folder
// whose lock is held is someone's live run.
TEST(ClearAbandonedRunFolders, TouchesOnlyThisUsersAbandonedFolders) {
    TempFolder temp;
    ASSERT_EQ(::chmod(temp.Path().c_str(), 0711), 0);
    std::string victim = temp / "victim";
    std::string linked = temp / "linked";
    WriteFile(victim, "ROOT'S FILE");
    WriteFile(linked, "LINKED FILE");
    std::string shared = temp / "shared";
    ASSERT_TRUE(Make(shared, 01777));
    ASSERT_TRUE(AsNobody([&] {
        return Make(shared + "/tidewell-cli.evil", 0700) &&
               PlantRunFolder(shared + "/tidewell-cli.evil", victim, linked);
    }));
    std::vector<std::string> ended;
    auto endJobs = [&](const std::string& folder) { ended.push_back(folder); };
    EXPECT_EQ(ClearAbandonedRunFolders(shared, "tidewell-cli.", endJobs), 0);
    EXPECT_TRUE(PathExists(shared + "/tidewell-cli.evil/job-planted/Job.state"));

    std::string parent = temp / "parent";
    ASSERT_TRUE(Make(parent, 0700));
    ASSERT_TRUE(Make(parent + "/tidewell-cli.theirs", 0700));
    ASSERT_TRUE(PlantRunFolder(parent + "/tidewell-cli.theirs", victim, linked));
    ASSERT_EQ(::chown((parent + "/tidewell-cli.theirs").c_str(), kNobody, kNobody), 0);
    ASSERT_TRUE(Make(parent + "/tidewell-cli.abandoned", 0700));
    ASSERT_TRUE(PlantRunFolder(parent + "/tidewell-cli.abandoned", victim, linked));
    ASSERT_EQ(::symlink(victim.c_str(), (parent + "/tidewell-cli.abandoned/Backup.status").c_str()), 0);
    std::optional<RunFolder> live = RunFolder::Create(parent, "tidewell-cli.");
    ASSERT_TRUE(live);

    EXPECT_EQ(ClearAbandonedRunFolders(parent, "tidewell-cli.", endJobs), 1);
    EXPECT_EQ(ended, std::vector<std::string>{parent + "/tidewell-cli.abandoned/"});
    EXPECT_FALSE(PathExists(parent + "/tidewell-cli.abandoned"));
    EXPECT_TRUE(PathExists(parent + "/tidewell-cli.theirs/job-planted/Job.state"));
    EXPECT_TRUE(PathExists(live->Path() + "run.lock"));
    EXPECT_EQ(ReadFile(victim), "ROOT'S FILE");
    EXPECT_EQ(ReadFile(linked), "LINKED FILE");
}

// Runs that start together, each clearing what killed runs left and making its own folder: none ever removes
// a live one (its lock is held before its name can be found), and every abandoned one goes.
TEST(RunFolder, RunsStartedAtOnceNeverClearEachOthersFolders) {
    TempFolder temp;
    std::string parent = temp / "runs";
    ASSERT_TRUE(Make(parent, 0700));
    constexpr int kRuns = 12;
    for (int round = 0; round < 15; ++round) {
        SCOPED_TRACE(round);
        std::vector<pid_t> runs;
        for (int i = 0; i < kRuns; ++i) {
            pid_t child = ::fork();
            if (child == 0) {
                ClearAbandonedRunFolders(parent, "tidewell-cli.", [](const std::string&) {});
                std::optional<RunFolder> mine = RunFolder::Create(parent, "tidewell-cli.");
                if (!mine)
                    ::_exit(2);
                // Long enough for every other run of the round to have cleared up.
                for (int look = 0; look < 40; ++look) {
                    if (!PathExists(mine->Path() + "run.lock"))
                        ::_exit(1);
                    ::usleep(1000);
                }
                ::_exit(0); // the lock goes with the process, as after a kill
            }
            runs.push_back(child);
        }
        for (pid_t run : runs) {
            int status = -1;
            ASSERT_EQ(::waitpid(run, &status, 0), run);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        }
    }
    ClearAbandonedRunFolders(parent, "tidewell-cli.", [](const std::string&) {});
    EXPECT_EQ(FolderEntries(parent), std::vector<std::string>{});
}

} // namespace
} // namespace tidewell
