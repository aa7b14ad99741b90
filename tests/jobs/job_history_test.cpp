#include "job_history.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tidewell {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

JobRecord Sample() {
    JobRecord r;
    r.start = "2026-12-24T08:20:53+01:00";
    r.kind = "backup";
    r.origin = "schedule";
    r.schedule = "abc123";
    r.server = "db.example:3307";
    r.user = "o'neil";
    r.database = "it's \"备份\" \\ db";
    r.file = "/srv/back ups/x.mysql";
    r.size = 1234567890123;
    r.durationMs = 4321;
    r.outcome = JobOutcome::Failed;
    r.error = "mysqldump: Got error: 1044: \"Access denied\"\twith a tab\x01";
    return r;
}

TEST(JobHistoryLine, RoundTripsAndRefusesWhatIsNotAWholeRecord) {
    JobRecord record = Sample();
    std::string line = HistoryLine(record);
    ASSERT_TRUE(line.ends_with("}\n"));
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line per record";
    EXPECT_EQ(ParseHistoryLine(std::string_view(line).substr(0, line.size() - 1)), record);
    for (JobOutcome outcome : {JobOutcome::Succeeded, JobOutcome::Cancelled}) {
        record.outcome = outcome;
        EXPECT_EQ(ParseHistoryLine(HistoryLine(record)), record);
    }
    // Every cut of the line but the whole one is refused, as a line torn by a crash must be.
    std::string whole = line.substr(0, line.size() - 1);
    for (size_t length = 0; length < whole.size(); ++length)
        EXPECT_EQ(ParseHistoryLine(whole.substr(0, length)), std::nullopt) << length;
    EXPECT_EQ(ParseHistoryLine(R"({"start":"x"})"), std::nullopt);
    std::string unknownResult = whole;
    unknownResult.replace(unknownResult.find("\"failed\""), 8, "\"maybe\"");
    EXPECT_EQ(ParseHistoryLine(unknownResult), std::nullopt);
}

TEST(JobHistoryLine, FirstErrorLineAndLocalTime) {
    EXPECT_EQ(FirstErrorLine("\n  \r\n  first line \r\nsecond\n"), "first line");
    EXPECT_EQ(FirstErrorLine(""), "");
    std::string longLine(400, 'x');
    EXPECT_EQ(FirstErrorLine(longLine), std::string(300, 'x') + "...");
    std::string text = LocalTimeText(0);
    ASSERT_EQ(text.size(), 25u) << text;
    EXPECT_EQ(text[10], 'T');
    EXPECT_TRUE(text[19] == '+' || text[19] == '-') << text;
}

TEST(JobHistoryFile, TornLastLineIsSkippedAndNeverSwallowsTheNextRecord) {
    TempFolder temp;
    JobHistory history(temp / "state/tidewell/history");
    EXPECT_TRUE(history.Read().empty());
    JobRecord first = Sample();
    ASSERT_TRUE(history.Append(first));
    struct stat info {};
    ASSERT_EQ(::stat(history.Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((temp / "state/tidewell").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A writer that died mid-record.
    std::string line = HistoryLine(first);
    WriteFile(history.Path(), line + line.substr(0, 40));
    EXPECT_EQ(history.Read(), std::vector<JobRecord>{first});
    JobRecord second = Sample();
    second.outcome = JobOutcome::Succeeded;
    second.error.clear();
    ASSERT_TRUE(history.Append(second));
    EXPECT_EQ(history.Read(), (std::vector<JobRecord>{first, second}));
    EXPECT_EQ(history.Read(1), std::vector<JobRecord>{second});
}

// Many processes appending at once: every record whole, none lost.
TEST(JobHistoryFile, ConcurrentWritersKeepEveryRecordWhole) {
    TempFolder temp;
    JobHistory history(temp / "history");
    constexpr int kWriters = 8;
    constexpr int kRecordsEach = 100;
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            JobRecord record = Sample();
            record.error =
                std::string(3000 + w, static_cast<char>('a' + w)); // longer than a pipe's atomic write
            bool ok = true;
            for (int i = 0; i < kRecordsEach; ++i) {
                record.durationMs = i;
                ok &= history.Append(record);
            }
            ::_exit(ok ? 0 : 1);
        }
        writers.push_back(pid);
    }
    for (pid_t pid : writers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<JobRecord> records = history.Read();
    ASSERT_EQ(records.size(), static_cast<size_t>(kWriters * kRecordsEach));
    std::vector<int> perWriter(kWriters);
    for (const JobRecord& r : records)
        ++perWriter[r.error.front() - 'a'];
    EXPECT_EQ(perWriter, std::vector<int>(kWriters, kRecordsEach));
    size_t lines = 0;
    for (char c : ReadFile(history.Path()))
        lines += c == '\n';
    EXPECT_EQ(lines, records.size());
}

} // namespace
} // namespace tidewell
