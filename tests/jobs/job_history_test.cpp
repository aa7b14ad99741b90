/*
 * Checks that a job record survives being written as one line of JSON and read back, and that the
 * history file stays readable through torn writes and many writers at once. The line tests change
 * a shared sample record, pass it through HistoryLine and ParseHistoryLine, and look at both the
 * raw text and the parsed result. The file tests run JobHistory in a temporary folder, where
 * Append must leave whole lines for Read to return in order. Two smaller tests cover text made
 * printable for a terminal, the shortened error line and the time format.
 */
#include "error_output.h"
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

// The values are awkward on purpose: both kinds of quote, a backslash, multi-byte text, a tab and
// a raw control byte need care in JSON, and the size does not fit in 32 bits. Tests also depend on
// exact parts of it, such as the Failed outcome and the "/srv/" prefix.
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
    // The parser is given the line without its newline here and with it in the loop below; both
    // forms must be accepted.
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
    // The 8 counts the two quotes around the six letters. The line was built before the loop above
    // changed the outcome, so it still says "failed".
    unknownResult.replace(unknownResult.find("\"failed\""), 8, "\"maybe\"");
    EXPECT_EQ(ParseHistoryLine(unknownResult), std::nullopt);
}

// Control characters in a JSON string are escapes, never raw bytes (C1 controls too, which some terminals
// obey); text that is no UTF-8 cannot be JSON and becomes U+FFFD, byte by byte.
TEST(JobHistoryLine, EveryControlCharacterIsEscapedAndInvalidUtf8Replaced) {
    JobRecord record = Sample();
    record.database.clear();
    for (char32_t c = 0; c < 0x20; ++c)
        record.database += static_cast<char>(c);
    // U+0080, U+009B and U+009F lie in the C1 range, while U+00A0 is the first character after it
    // and must stay unescaped.
    record.database += "\x7f\xc2\x80\xc2\x9b\xc2\x9f\xc2\xa0\"\\备份 🌊";
    std::string line = HistoryLine(record);
    // Stopping one short leaves out the final newline, the one raw control byte allowed, and keeps
    // line[i + 1] in range.
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        auto byte = static_cast<unsigned char>(line[i]);
        EXPECT_FALSE(byte < 0x20 || byte == 0x7f) << "raw byte " << int(byte) << " at " << i;
        // In UTF-8, U+0080 to U+009F are the byte 0xc2 followed by 0x80 to 0x9f, so a second byte
        // from 0xa0 up is ordinary text.
        EXPECT_FALSE(byte == 0xc2 && static_cast<unsigned char>(line[i + 1]) < 0xa0) << "raw C1 at " << i;
    }
    EXPECT_NE(line.find(R"("database":"\u0000\u0001)"), std::string::npos) << line;
    EXPECT_NE(line.find(R"(\u0008\t\n\u000b\u000c\r\u000e)"), std::string::npos) << line;
    EXPECT_NE(line.find(R"(\u001f\u007f\u0080\u009b\u009f)"
                        "\xc2\xa0"
                        R"(\"\\备份 🌊")"),
              std::string::npos)
        << line;
    EXPECT_EQ(ParseHistoryLine(line), record);

    struct Row {
        const char* name;
        std::string bytes;
        std::string json; // between the quotes
    };
    const Row rows[] = {
        {"a byte that starts nothing",
         "a\xff"
         "b",
         R"(a\ufffdb)"},
        {"a stray continuation byte", "\x80", R"(\ufffd)"},
        {"an overlong slash", "\xc0\xaf", R"(\ufffd\ufffd)"},
        {"an overlong three-byte form", "\xe0\x80\xaf", R"(\ufffd\ufffd\ufffd)"},
        {"a surrogate", "\xed\xa0\x80", R"(\ufffd\ufffd\ufffd)"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", R"(\ufffd\ufffd\ufffd\ufffd)"},
        {"cut at the end", "备\xe4\xbd", R"(备\ufffd\ufffd)"},
        {"cut before a character", "\xe4\xbdx", R"(\ufffd\ufffdx)"},
        {"the last character there is", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
    };
    for (const Row& row : rows) {
        record.database = row.bytes;
        line = HistoryLine(record);
        EXPECT_NE(line.find("\"database\":\"" + row.json + "\","), std::string::npos)
            << row.name << ": " << line;
        std::optional<JobRecord> read = ParseHistoryLine(line);
        ASSERT_TRUE(read) << row.name;
        std::string expected = row.json;
        for (size_t at; (at = expected.find("\\ufffd")) != std::string::npos;)
            expected.replace(at, 6, "\xef\xbf\xbd");
        EXPECT_EQ(read->database, expected) << row.name;
    }

    // Another writer's escapes of a character beyond the first plane come as a pair.
    std::string pair = HistoryLine(Sample());
    // Only the opening quote is replaced, which puts the escapes at the front of the path. The
    // pair decodes as 0x10000 + (0x3c << 10) + 0x30a = U+1F30A, the wave.
    pair.replace(pair.find("\"/srv/"), 1, R"("\ud83c\udf0a\u00e9)");
    ASSERT_TRUE(ParseHistoryLine(pair));
    EXPECT_EQ(ParseHistoryLine(pair)->file, "🌊é/srv/back ups/x.mysql");
}

TEST(JobHistoryLine, TerminalTextShowsWhatATerminalWouldObey) {
    struct Row {
        std::string text, shown;
    };
    const Row rows[] = {
        {"shop", "shop"},
        {"备份 🌊 é", "备份 🌊 é"},
        {"\x1b[2J\x1b]0;owned\x07", "\\x1b[2J\\x1b]0;owned\\x07"},
        {std::string("a\rb\0c\nd\te", 9), "a\\x0db\\x00c\\x0ad\\x09e"},
        {"\x7f\xc2\x9b"
         "31m",
         "\\x7f\\u009b31m"},
        {"\xff\xc0\xaf", "\\xff\\xc0\\xaf"},
        {"C:\\x1b", "C:\\\\x1b"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(TerminalText(row.text), row.shown) << row.shown;
}

TEST(JobHistoryLine, FirstErrorLineAndLocalTime) {
    // Blank lines are skipped and the chosen line is trimmed, including its carriage return.
    EXPECT_EQ(FirstErrorLine("\n  \r\n  first line \r\nsecond\n"), "first line");
    EXPECT_EQ(FirstErrorLine(""), "");
    std::string longLine(400, 'x');
    EXPECT_EQ(FirstErrorLine(longLine), std::string(300, 'x') + "...");
    std::string text = LocalTimeText(0);
    // Ten characters of date, the T, eight of time and a six-character offset make 25. Only the
    // shape is checked, since the values depend on the local time zone.
    ASSERT_EQ(text.size(), 25u) << text;
    EXPECT_EQ(text[10], 'T');
    EXPECT_TRUE(text[19] == '+' || text[19] == '-') << text;
}

TEST(JobHistoryFile, TornLastLineIsSkippedAndNeverSwallowsTheNextRecord) {
    TempFolder temp;
    JobHistory history(temp / "state/tidewell/history");
    // A history whose file does not exist yet reads as empty, and the first Append has to create
    // the missing folders too.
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
    // The file now ends in 40 bytes with no newline. Append has to start a fresh line, or the new
    // record would join the fragment and both would be unreadable.
    ASSERT_TRUE(history.Append(second));
    EXPECT_EQ(history.Read(), (std::vector<JobRecord>{first, second}));
    // With a limit, Read keeps the newest records.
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
        // The child reports through its exit status, as a failed expectation here would not reach
        // the parent. Leaving with _exit also skips the destructors of objects copied by the fork,
        // such as temp.
        if (pid == 0) {
            JobRecord record = Sample();
            // Each writer repeats its own letter, 'a' to 'h', so a record can be traced back to
            // its process.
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
    // Every child must have finished before the file is read, or records could still be missing.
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
    // Equal counts show that no extra line, torn or blank, was left for Read to pass over.
    size_t lines = 0;
    for (char c : ReadFile(history.Path()))
        lines += c == '\n';
    EXPECT_EQ(lines, records.size());
}

} // namespace
} // namespace tidewell
