/*
 * Pins down the figures and wording shown while a dump or restore runs, along with the guesses and
 * dump parsing they can rest on. Readings built by hand go to an estimator in order of elapsed
 * time, and each returns a view whose wide text is compared as UTF-8. The estimator remembers
 * earlier readings, so every scenario starts a fresh one. Choosing a total and finding tables in
 * dump text or program messages are tested apart from it, on literal input.
 */
#include "database_facts.h"
#include "job_progress.h"
#include "job_progress_probe.h"
#include "text.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

using namespace std::chrono_literals;

TEST(ProgressFormat, BytesAndDurations) {
    struct Row {
        std::uint64_t bytes;
        const char* text;
    };
    // The unit is chosen after rounding: one byte under 1 GB would round to 1024 MB, so it must
    // read "1.0 GB", while 1023 MB stays as it is. 9 * 1024 + 500 bytes is 9.49 KB, shown as 9.5.
    for (Row row : {Row{0, "0 B"}, Row{1023, "1023 B"}, Row{1024, "1.0 KB"}, Row{9 * 1024 + 500, "9.5 KB"},
                    Row{312ull << 20, "312 MB"}, Row{(1ull << 30) + (1ull << 30) / 5, "1.2 GB"},
                    Row{1023ull << 20, "1023 MB"}, Row{(1ull << 30) - 1, "1.0 GB"}})
        EXPECT_EQ(ToUtf8(FormatBytes(row.bytes)), row.text) << row.bytes;
    struct Span {
        long long seconds;
        const char* text;
    };
    // Parts that are zero are dropped, except when the whole span is zero: 60 gives minutes alone,
    // and 3780 = 3600 + 180 gives hours and minutes.
    for (Span row : {Span{0, "0 秒"}, Span{20, "20 秒"}, Span{60, "1 分"}, Span{125, "2 分 5 秒"},
                     Span{3780, "1 小时 3 分"}})
        EXPECT_EQ(ToUtf8(FormatDuration(std::chrono::seconds(row.seconds))), row.text) << row.seconds;
}

// The plain backup being replaced is the best guess of the dump's text; a compressed dump is counted before
// it is packed, which the packed size of the one it replaces says nothing about.
TEST(DumpEstimate, TheEarlierPlainBackupElseTheServersFigure) {
    constexpr std::uint64_t data = 1000ull << 20;
    EXPECT_EQ(DumpEstimate(700ull << 20, data, false), 700ull << 20);
    EXPECT_EQ(DumpEstimate(300ull << 20, data, true), data);
    EXPECT_EQ(DumpEstimate(std::nullopt, data, false), data);
    EXPECT_EQ(DumpEstimate(std::nullopt, data, true), data);
    // With neither an earlier backup nor a server figure the estimate is 0, which the estimator
    // takes as an unknown total.
    EXPECT_EQ(DumpEstimate(std::nullopt, 0, true), 0u);
}

// Elapsed counts from the start of the job, not from the previous reading. Table fields and
// processor time keep their defaults unless the caller sets them.
ProgressSample At(std::chrono::milliseconds elapsed, std::uint64_t done, std::uint64_t total, bool estimate) {
    ProgressSample sample;
    sample.elapsed = elapsed;
    sample.done = done;
    sample.total = total;
    sample.totalIsEstimate = estimate;
    return sample;
}

TEST(ProgressEstimator, ShowsAmountsRateAndTimeLeft) {
    ProgressEstimator backup(true);
    ProgressSample first = At(0ms, 0, 1200ull << 20, true);
    first.table = "orders";
    first.tableIndex = 12;
    first.tableCount = 40;
    ProgressView view = backup.Update(first);
    EXPECT_EQ(ToUtf8(view.amounts), "已写入 0 B / 约 1.2 GB") << "no rate before there is one";
    EXPECT_EQ(ToUtf8(view.table), "当前表: orders (12/40)");
    view = backup.Update(At(2000ms, 90ull << 20, 1200ull << 20, true));
    // 90 MB in 2 s is 45 MB/s; the remaining 1110 MB then takes 24.7 s, shown as 25. The
    // percentage is cut, not rounded: 90 / 1200 is 7.5%, shown as 7.
    EXPECT_EQ(ToUtf8(view.amounts), "已写入 90 MB / 约 1.2 GB · 45 MB/s · 剩余约 25 秒");
    EXPECT_EQ(view.percent, 7);
    EXPECT_TRUE(view.table.empty()) << "no table named yet in this reading";

    // A restore's total is the file's size: no "约" before it, and a table without a known count.
    ProgressEstimator restore(false);
    restore.Update(At(0ms, 0, 100ull << 20, false));
    ProgressSample later = At(1000ms, 50ull << 20, 100ull << 20, false);
    later.table = "items";
    later.tableIndex = 3;
    view = restore.Update(later);
    EXPECT_EQ(ToUtf8(view.amounts), "已读取 50 MB / 100 MB · 50 MB/s · 剩余约 1 秒");
    EXPECT_EQ(ToUtf8(view.table), "当前表: items (3)");
    EXPECT_EQ(view.percent, 50);
}

// The fraction never goes back, not even when the readings do; a guessed total that the work passes is
// raised; and nothing but the end fills the bar.
TEST(ProgressEstimator, NeverGoesBackAndStaysShortOfFullUntilTheEnd) {
    ProgressEstimator estimator(true);
    // The fourth reading drops from 400 to 300, the sixth exactly meets the guess of 1000, and the
    // last two pass it.
    std::vector<std::uint64_t> done{0, 100, 400, 300, 900, 1000, 1500, 4000};
    double last = -1;
    for (size_t i = 0; i < done.size(); ++i) {
        ProgressView view = estimator.Update(At(std::chrono::milliseconds(500 * i), done[i], 1000, true));
        EXPECT_GE(view.fraction, last) << i;
        EXPECT_LE(view.fraction, ProgressEstimator::kShortOfFull) << i;
        last = view.fraction;
        if (done[i] >= 1000) {
            EXPECT_NE(ToUtf8(view.amounts).find(" / 约 "), std::string::npos);
        }
    }
    ProgressView end = estimator.Finished();
    EXPECT_EQ(end.fraction, 1);
    EXPECT_EQ(end.percent, 100);
    // The amounts outlive Finished(). 4000 bytes is 3.9 KB, and the guess of 1000 has been raised
    // to slightly more than that.
    EXPECT_NE(ToUtf8(estimator.Last().amounts).find("已写入 3.9 KB / 约 4.1 KB"), std::string::npos)
        << ToUtf8(estimator.Last().amounts);

    // Without a total there is no fraction, no "/ 约" part and no time left, but the rate is still
    // shown.
    ProgressEstimator unknown(true);
    ProgressView view = unknown.Update(At(0ms, 0, 0, true));
    view = unknown.Update(At(1000ms, 2048, 0, true));
    EXPECT_EQ(view.fraction, 0);
    EXPECT_EQ(ToUtf8(view.amounts), "已写入 2.0 KB · 2.0 KB/s");
}

// Nothing written for a minute while the program keeps a processor busy is a stall worth telling; a program
// that waits (for a lock, say) uses no processor and is not.
TEST(ProgressEstimator, TellsAStallOnlyWhileTheProgramBurnsProcessorTime) {
    struct Row {
        const char* name;
        double cpuPerSecond;
        bool told;
    };
    for (Row row : {Row{"spinning", 1.0, true}, Row{"waiting", 0.01, false}}) {
        SCOPED_TRACE(row.name);
        ProgressEstimator estimator(true);
        ProgressView view;
        // The byte count stays at 4096 from second 0, so 59 is still within the minute and 61 is
        // past it.
        for (int second = 0; second <= 61; ++second) {
            ProgressSample sample = At(std::chrono::seconds(second), 4096, 0, true);
            // Processor time is a running sum, like the byte count, not the use since the last
            // reading.
            sample.programCpuSeconds = row.cpuPerSecond * second;
            view = estimator.Update(sample);
            if (second == 59) {
                EXPECT_TRUE(view.stall.empty());
            }
        }
        EXPECT_EQ(ToUtf8(view.stall), row.told ? "已经 61 秒没有进展" : "");
        ProgressSample moved = At(62s, 8192, 0, true);
        moved.programCpuSeconds = 62;
        EXPECT_TRUE(estimator.Update(moved).stall.empty()) << "gone once the dump moves again";
    }
}

TEST(DumpText, SectionsAndVerboseLines) {
    // The doubled backtick stands for one inside a name, a view's placeholder counts as a section,
    // and the last header breaks off before its closing backtick, so it is not reported yet.
    std::string dump =
        "-- MariaDB dump\n/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;\n"
        "--\n-- Table structure for table `items`\n--\nDROP TABLE IF EXISTS `items`;\n"
        "CREATE TABLE `items` (`a` int);\n"
        "--\n-- Table structure for table `we``ird`\n--\nCREATE TABLE `we``ird` (`a` int);\n"
        "--\n-- Temporary table structure for view `vv`\n--\nDROP TABLE IF EXISTS `vv`;\n"
        "--\n-- Table structure for table `cut";
    DumpScanner scanner;
    scanner.Feed(dump);
    const std::vector<DumpSection>& sections = scanner.SectionsSoFar();
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].name, "items");
    // The offset is that of the bare "--" line opening the header, not of the line holding the
    // name.
    EXPECT_EQ(sections[0].offset, dump.find("--\n-- Table structure for table `items`"));
    EXPECT_EQ(sections[1].name, "we`ird");
    EXPECT_EQ(sections[2].name, "vv");

    EXPECT_EQ(VerboseTableName("-- Retrieving table structure for table orders..."), "orders");
    // This message also says "for table", so the match has to include "table structure".
    EXPECT_EQ(VerboseTableName("-- Retrieving view structure for table orders..."), "");
    EXPECT_EQ(VerboseTableName("-- Sending SELECT query..."), "");
}

} // namespace
} // namespace tidewell
