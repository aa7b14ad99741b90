/*
 * Checks the record file a restore publishes while it runs, what later starts make of one whose
 * process is gone, and the name of the restore lock. A record counts as running as long as its
 * holder lives; forked children that end by _exit leave theirs behind as a killed program would.
 * TakeInterruptedRestores then removes those from the folder and enters them in the history they
 * name, so the tests compare the returned list, the folder and the history.
 */
#include "job_history.h"
#include "restore_guard.h"
#include "restore_record.h"
#include "test_support.h"
#include "text.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tidewell {
namespace {

using test::TempFolder;
using test::WriteFile;

// The values need escaping: both kinds of quotes in the database name, a line feed in a path
// although the record is text with a field on each line, an apostrophe in the user. Only paths are
// built here; a test that needs the files writes them.
RestoreRecord Sample(const TempFolder& temp) {
    RestoreRecord r;
    r.database = "shop's \"备份\"";
    r.backupFile = temp / "in\nput.mysql";
    r.safetyCopy = temp / "shop-20261224-082053-123.mysql";
    r.startSeconds = 1'798'000'000;
    r.host = "db.example";
    r.port = 3307;
    r.user = "o'neil";
    r.dumpProgram = "/usr/bin/mariadb-dump";
    r.history = temp / "history";
    r.origin = "window";
    return r;
}

TEST(RestoreRecord, RoundTripsAndPutsBackWithAnExactCommand) {
    TempFolder temp;
    RestoreRecord record = Sample(temp);
    EXPECT_EQ(ParseRestoreRecord(RestoreRecordText(record)), record);
    EXPECT_EQ(ParseRestoreRecord("backup=/x.mysql\n"), std::nullopt) << "no database";
    EXPECT_EQ(ParseRestoreRecord("database=x\nstart=soon\n"), std::nullopt);

    // An apostrophe cannot stand inside single quotes, so o'neil closes the quote, adds an escaped
    // apostrophe and opens the quote again. Plain words such as db.example stay bare.
    EXPECT_EQ(PutBackCommand(record),
              "tidewell-cli restore --host db.example --port 3307 --user 'o'\\''neil' "
              "--dump-program /usr/bin/mariadb-dump --database 'shop'\\''s \"备份\"' "
              "--input " +
                  record.safetyCopy);
    // What the shell makes of it is the record's own words, also for a name with control characters.
    record.database = "a\x1b[2Jb'\\c";
    std::string command = PutBackCommand(record);
    EXPECT_EQ(command.find('\x1b'), std::string::npos) << "nothing raw reaches the terminal";
    // substr(13) drops the program name and its space, so printf gets the remaining words and
    // prints each on its own line.
    test::CommandOutput words =
        test::RunCommand("bash -c " + test::CommandLine({"printf '%s\\n' " + command.substr(13)}));
    EXPECT_NE(words.out.find("\n--database\na\x1b[2Jb'\\c\n--input\n" + record.safetyCopy + "\n"),
              std::string::npos)
        << words.out;
}

// A restore that runs, in this process or another, is not reported; one whose process is gone is, once:
// its record goes into its own history as interrupted, naming the safety copy, and is removed.
TEST(RestoreRecord, OnlyRestoresWhoseProgramIsGoneAreTaken) {
    TempFolder temp;
    std::string folder = temp / "running";
    RestoreRecord live = Sample(temp);
    live.database = "live";
    // Must stay in scope to the end of the test: it marks this record as a running restore's,
    // which the take below leaves alone.
    std::optional<HeldFile> held = PublishRestoreRecord(live, folder);
    ASSERT_TRUE(held);
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    RestoreRecord killed = Sample(temp);
    killed.origin = "cli";
    killed.schedule = "";
    // Of the two records only this one has a safety copy on disk, hence PutBack for it and
    // Untouched for the other. The backup's five bytes return as the size in the history.
    WriteFile(killed.safetyCopy, "-- copy\n");
    WriteFile(killed.backupFile, "12345");
    RestoreRecord untouched = Sample(temp);
    untouched.database = "new one";
    untouched.safetyCopy = temp / "never-made.mysql";
    // A minute earlier although published second: the list below is expected in order of start.
    untouched.startSeconds -= 60;
    for (const RestoreRecord& record : {killed, untouched}) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The returned holder is a temporary that lives until the whole expression ends, and _exit
        // does not return, so its destructor never runs.
        if (child == 0)
            ::_exit(PublishRestoreRecord(record, folder) ? 0 : 1); // killed: nothing cleans up
        int exit = 0;
        ASSERT_EQ(::waitpid(child, &exit, 0), child);
        ASSERT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 0);
    }
    // Cut off inside its first key: it is not returned, does not stop the others from being taken,
    // and is gone from the folder afterwards.
    WriteFile(folder + "/torn.restore", "datab");

    std::vector<RestoreRecord> taken = TakeInterruptedRestores(folder);
    EXPECT_EQ(taken, (std::vector<RestoreRecord>{untouched, killed}));
    EXPECT_EQ(StateOf(taken[0]), InterruptedState::Untouched);
    EXPECT_EQ(StateOf(taken[1]), InterruptedState::PutBack);
    EXPECT_TRUE(TakeInterruptedRestores(folder).empty()) << "told once";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        left.push_back(entry.path().string());
    EXPECT_EQ(left, std::vector<std::string>{held->Path()}) << "only the running restore's record stays";

    std::vector<JobRecord> history = JobHistory(temp / "history").Read();
    ASSERT_EQ(history.size(), 2u);
    const JobRecord& record = history[0].database == killed.database ? history[0] : history[1];
    EXPECT_EQ(record.outcome, JobOutcome::Interrupted);
    EXPECT_EQ(record.kind, "restore");
    EXPECT_EQ(record.origin, "cli");
    EXPECT_EQ(record.server, "db.example:3307");
    EXPECT_EQ(record.file, killed.backupFile);
    EXPECT_EQ(record.size, 5);
    EXPECT_EQ(record.start, LocalTimeText(killed.startSeconds));
    EXPECT_NE(record.error.find("安全副本: " + killed.safetyCopy), std::string::npos) << record.error;

    EXPECT_TRUE(InterruptedMessage(killed).ends_with(u"是否现在用恢复前制作的安全副本\"" +
                                                     FromUtf8(killed.safetyCopy) + u"\"将其还原?"));
    EXPECT_NE(InterruptedMessage(untouched).find(u"数据库没有任何改动"), std::u16string::npos);
    EXPECT_NE(InterruptedConsoleText(killed).find("\n  " + PutBackCommand(killed) + "\n"), std::string::npos);
}

// Programs that start at the same moment all look for killed restores: each record is told by exactly one.
TEST(RestoreRecord, StartsAtTheSameMomentTellAKilledRestoreOnce) {
    TempFolder temp;
    std::string folder = temp / "running";
    constexpr int kRounds = 50;
    constexpr int kStarts = 8;
    for (int round = 0; round < kRounds; ++round) {
        RestoreRecord record = Sample(temp);
        record.database = "round " + std::to_string(round);
        pid_t killed = ::fork();
        ASSERT_GE(killed, 0);
        if (killed == 0)
            ::_exit(PublishRestoreRecord(record, folder) ? 0 : 1);
        int exit = 0;
        ASSERT_EQ(::waitpid(killed, &exit, 0), killed);
        ASSERT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 0);
        std::vector<pid_t> starts;
        for (int i = 0; i < kStarts; ++i) {
            pid_t start = ::fork();
            ASSERT_GE(start, 0);
            // The exit status carries the child's count back. The eight counts must add up to 1: 0
            // would be a lost record, 2 one told twice.
            if (start == 0)
                ::_exit(static_cast<int>(TakeInterruptedRestores(folder).size()));
            starts.push_back(start);
        }
        int told = 0;
        for (pid_t start : starts) {
            ASSERT_EQ(::waitpid(start, &exit, 0), start);
            ASSERT_TRUE(WIFEXITED(exit));
            told += WEXITSTATUS(exit);
        }
        EXPECT_EQ(told, 1) << "round " << round;
    }
    EXPECT_EQ(JobHistory(temp / "history").Read().size(), static_cast<size_t>(kRounds));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(RestoreLock, NamesStayWithinWhatMysqlTakes) {
    EXPECT_EQ(RestoreLockName("shop"), "tidewell-restore:shop");
    // MySQL takes lock names of up to 64 characters; the prefix uses 17, which leaves 47 for the
    // database.
    std::string longest(64 - 17, 'x');
    EXPECT_EQ(RestoreLockName(longest), "tidewell-restore:" + longest);
    std::string chinese;
    // 47 characters of three bytes each make 158 bytes with the prefix, yet exactly 64 characters.
    for (int i = 0; i < 47; ++i)
        chinese += "备";
    EXPECT_EQ(RestoreLockName(chinese), "tidewell-restore:" + chinese) << "characters, not bytes";
    // The 48th character makes 65, so # and 16 characters replace the database name. They must
    // still differ between names that differ only at the end, or unrelated restores would share a
    // lock.
    std::string name = RestoreLockName(chinese + "份");
    EXPECT_TRUE(name.starts_with("tidewell-restore:#")) << name;
    EXPECT_EQ(name.size(), 17u + 1 + 16);
    EXPECT_NE(name, RestoreLockName(chinese + "备"));
    EXPECT_EQ(RestoreBusyMessage(u"shop"), u"数据库\"shop\"正在被另一个恢复任务使用, 请稍候再试!");
}

} // namespace
} // namespace tidewell
