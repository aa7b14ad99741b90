/*
 * Checks how a database dump is judged before it is restored, and how the copies made for safety
 * are named and thinned out. A dump is judged by its two ends: the character set is named near the
 * start, and the completion line closes the end. Links are followed to the path they finally name,
 * whether or not a file exists there. Safety copies carry the database's name and a local time in
 * their own names, and thinning relies on those names to tell which copies belong together and
 * which are newest.
 */
#include "backup_file.h"
#include "file_creation.h"
#include "files.h"
#include "safety_copies.h"
#include "test_support.h"

#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidewell {
namespace {

using test::TempFolder;
using test::WriteFile;

TEST(BackupFile, CompletionLineAndCharacterSet) {
    struct Row {
        const char* name;
        std::string_view tail;
        bool complete;
    };
    // The completion line has to be the last one that is not blank, and the line has to begin with
    // it. A dump with a further statement after it counts as cut, and so does one that only quotes
    // the words.
    const Row rows[] = {
        {"as dumped", "UNLOCK TABLES;\n\n-- Dump completed on 2026-12-24  8:22:47\n", true},
        {"without the date", "SET x=1;\n-- Dump completed\n", true},
        {"no final line end, CR LF", "SET x=1;\r\n-- Dump completed on 2026\r\n", true},
        {"cut after a statement", "-- Dump completed on 2026\nINSERT INTO t VALUES (1);\n", false},
        {"only mentioned in a line", "SELECT '-- Dump completed';\n", false},
        {"empty", "", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(EndsWithCompletionLine(row.tail), row.complete) << row.name;

    // The statement is found inside a versioned comment and in lower case. Quotes or backquotes
    // around the name are dropped and a COLLATE part is ignored. Without such a statement the
    // result is empty.
    EXPECT_EQ(SetNamesCharacterSet("-- header\n/*!40101 SET NAMES utf8mb4 */;\n"), "utf8mb4");
    EXPECT_EQ(SetNamesCharacterSet("set names 'latin1';"), "latin1");
    EXPECT_EQ(SetNamesCharacterSet("SET NAMES `gbk` COLLATE gbk_bin;"), "gbk");
    EXPECT_EQ(SetNamesCharacterSet("CREATE TABLE t (n INT);"), "");
}

TEST(BackupFile, InspectionBeforeTheServerIsTouched) {
    TempFolder temp;
    struct Row {
        const char* name;
        // No value means that the file is not created at all, while an empty string creates a file
        // of zero bytes. The two have different verdicts.
        std::optional<std::string> contents;
        BackupFileVerdict verdict;
    };
    const Row rows[] = {
        {"missing", std::nullopt, BackupFileVerdict::Missing},
        {"empty", "", BackupFileVerdict::Empty},
        {"blank", " \n\n", BackupFileVerdict::Empty},
        {"cut", "/*!40101 SET NAMES utf8 */;\nCREATE TABLE t (n INT);\n", BackupFileVerdict::Unfinished},
        {"complete", "/*!40101 SET NAMES utf8 */;\n-- Dump completed\n", BackupFileVerdict::Complete},
        // Larger than what is read from each end.
        {"long", "SET NAMES latin1;\n" + std::string(200000, '\n') + "-- Dump completed\n",
         BackupFileVerdict::Complete},
    };
    for (const Row& row : rows) {
        std::string path = temp / (std::string(row.name) + ".mysql");
        if (row.contents)
            WriteFile(path, *row.contents);
        EXPECT_EQ(InspectBackupFile(path).verdict, row.verdict) << row.name;
    }
    // The character set is reported for an unfinished dump too, not only for a complete one. These
    // two checks reuse files written by the loop above.
    EXPECT_EQ(InspectBackupFile(temp / "cut.mysql").characterSet, "utf8");
    EXPECT_EQ(InspectBackupFile(temp / "long.mysql").characterSet, "latin1");
    ASSERT_TRUE(CreateFolderTree(temp / "folder.mysql"));
    EXPECT_EQ(InspectBackupFile(temp / "folder.mysql").verdict, BackupFileVerdict::Unreadable);
    // Opening a pipe for reading normally waits for a writer, and there is none here, so an
    // inspection that simply opened the path would not return.
    ASSERT_EQ(::mkfifo((temp / "fifo.mysql").c_str(), 0600), 0);
    EXPECT_EQ(InspectBackupFile(temp / "fifo.mysql").verdict, BackupFileVerdict::Unreadable) << "and no hang";
}

TEST(BackupFile, LinksAreFollowedToTheirFinalTarget) {
    TempFolder temp;
    ASSERT_TRUE(CreateFolderTree(temp / "real"));
    // The first link is relative and counts from the folder it lies in; the second is absolute and
    // leads to the first. The file at the end is never created.
    ASSERT_EQ(::symlink("real/b.mysql", (temp / "one").c_str()), 0);
    ASSERT_EQ(::symlink(std::string(temp / "one").c_str(), (temp / "two").c_str()), 0);
    EXPECT_EQ(FinalLinkTarget(temp / "two"), temp / "real/b.mysql") << "a link to a file not made yet";
    EXPECT_EQ(FinalLinkTarget(temp / "plain.mysql"), temp / "plain.mysql");
    // Two links that name each other have no final target, so the search has to stop and return
    // nothing.
    ASSERT_EQ(::symlink("loop-b", (temp / "loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", (temp / "loop-b").c_str()), 0);
    EXPECT_EQ(FinalLinkTarget(temp / "loop-a"), std::nullopt);
}

TEST(SafetyCopies, NamedByDatabaseAndTimeAndTheThreeNewestKept) {
    using namespace std::chrono;
    // The 7 milliseconds must appear as "007", padded to three digits so that names stay the same
    // length.
    system_clock::time_point when = system_clock::from_time_t(1766563353) + milliseconds(7);
    std::string name = SafetyCopyName("shop", when);
    ASSERT_EQ(name.size(), std::string("shop-YYYYMMDD-HHMMSS-mmm.mysql").size()) << name;
    std::time_t seconds = 1766563353;
    // The stamp in the name is local time, so the expected text is worked out with the machine's
    // own time zone instead of being fixed.
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    EXPECT_EQ(name, "shop-" + std::string(stamp) + "-007.mysql");
    // Names that would blur where the database's name ends, or leave the folder, are spelled out.
    EXPECT_TRUE(SafetyCopyName("a/b-c%d 商店", when).starts_with("a%2Fb%2Dc%25d%20商店-"));

    TempFolder temp;
    std::string folder = temp.Path() + "/";
    std::vector<std::string> shop;
    // The copies are a minute apart, with shop[0] the oldest, and each has an .info file that has
    // to share its fate.
    for (int i = 0; i < 5; ++i) {
        shop.push_back(SafetyCopyName("shop", when + minutes(i)));
        WriteFile(folder + shop.back(), "copy");
        WriteFile(folder + shop.back() + ".info", "Charset=utf8");
    }
    // The dash in this name is spelled %2D, so the copy does not begin with "shop-" and is not
    // taken for one of shop's.
    std::string other = SafetyCopyName("shop-2", when);
    WriteFile(folder + other, "other");
    WriteFile(folder + "shop-notes.mysql", "mine");
    // The oldest is the one being restored: it stays.
    KeepNewestSafetyCopies(folder, "shop", kSafetyCopiesKept, folder + shop[0]);
    // Copies 2, 3 and 4 are the newest three, and copy 0 is protected by the last argument without
    // using up a place. Only copy 1 goes, together with its .info file.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(PathExists(folder + shop[i]), i != 1) << i;
        EXPECT_EQ(PathExists(folder + shop[i] + ".info"), i != 1) << i;
    }
    EXPECT_TRUE(PathExists(folder + other));
    EXPECT_TRUE(PathExists(folder + "shop-notes.mysql"));
}

// Copies from a clock once set ahead would stay the newest for ever, and the copy just made before a restore
// would go in their place, leaving nothing to put the database back from.
TEST(SafetyCopies, CopiesDatedAheadNeitherCountNorGo) {
    using namespace std::chrono;
    TempFolder temp;
    std::string folder = temp.Path() + "/";
    // These names have the right shape but no real date: the second has month 13 and day 40.
    std::vector<std::string> ahead{"shop-99999999-999999-999.mysql", "shop-20261340-000000-000.mysql"};
    for (int i = 0; i < 3; ++i)
        ahead.push_back(SafetyCopyName("shop", system_clock::now() + hours(24 * 365 + i)));
    for (const std::string& name : ahead)
        WriteFile(folder + name, "ahead");
    std::string older = SafetyCopyName("shop", system_clock::now() - hours(1));
    std::string made = SafetyCopyName("shop", system_clock::now());
    WriteFile(folder + older, "older");
    WriteFile(folder + made, "just made");
    // Only one copy may stay. If any of the names dated ahead took that place, the copy just made
    // would be deleted; instead it counts as the newest, and the one from an hour ago goes.
    KeepNewestSafetyCopies(folder, "shop", 1);
    EXPECT_TRUE(PathExists(folder + made));
    EXPECT_FALSE(PathExists(folder + older));
    for (const std::string& name : ahead)
        EXPECT_TRUE(PathExists(folder + name)) << name;
}

} // namespace
} // namespace tidewell
