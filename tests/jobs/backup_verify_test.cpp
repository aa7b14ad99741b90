#include "backup_file.h"
#include "backup_verify.h"
#include "descriptors.h"
#include "job_scripts.h"
#include "test_support.h"
#include "zstd_pack.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>

namespace tidewell {
namespace {

using test::TempFolder;

// A dump of one table over two MiB, so that it packs into three frames and their table.
std::string SmallDump() {
    std::string dump =
        "-- MariaDB dump 10.19\n/*!40101 SET NAMES utf8mb4 */;\n\n--\n-- Table structure for table "
        "`t`\n--\n\nDROP TABLE IF EXISTS `t`;\nCREATE TABLE `t` (`id` int, `v` varchar(40));\n\n"
        "--\n-- Dumping data for table `t`\n--\n\n";
    for (int i = 0; dump.size() < (2u << 20) + 5000; ++i)
        dump += "INSERT INTO `t` VALUES (" + std::to_string(i) + ",'行 " + std::to_string(i * 31) + "');\n";
    return dump + "\n-- Dump completed on 2026-12-25 10:00:00\n";
}

// A packed backup with one byte changed anywhere is not whole to verify and damaged to a restore's check,
// every time; the same file unchanged is whole.
TEST(VerifyPackedBackup, AnyChangedByteIsFound) {
    TempFolder t;
    test::WriteFile(t / "dump", SmallDump());
    UniqueFd in = OpenForReading(t / "dump");
    UniqueFd out(::open((t / "b.mysql.zst").c_str(), O_WRONLY | O_CREAT, 0600));
    ASSERT_EQ(PackStream(in.Get(), out.Get(), 1, 2), "");
    out.Reset();
    test::WriteFile(t / "b.mysql.zst.info", SidecarText("utf8mb4", "utf8mb4_general_ci"));
    test::WriteFile(t / "d.mysql.zst.info", SidecarText("utf8mb4", "utf8mb4_general_ci"));
    BackupReport whole = VerifyBackup(t / "b.mysql.zst");
    ASSERT_TRUE(whole.Whole()) << ReportText(whole);
    EXPECT_EQ(whole.layout.size, SmallDump().size());
    EXPECT_EQ(InspectBackupFile(t / "b.mysql.zst").verdict, BackupFileVerdict::Complete);

    std::string packed = test::ReadFile(t / "b.mysql.zst");
    std::mt19937_64 random(std::random_device{}());
    for (int i = 0; i < 20; ++i) {
        std::size_t at = random() % packed.size();
        std::string damaged = packed;
        damaged[at] = static_cast<char>(damaged[at] ^ (1 + random() % 255));
        test::WriteFile(t / "d.mysql.zst", damaged);
        BackupReport report = VerifyBackup(t / "d.mysql.zst");
        EXPECT_FALSE(report.Whole()) << "byte " << at;
        EXPECT_NE(ReportText(report).find("Read error: the file"), std::string::npos) << ReportText(report);
        EXPECT_EQ(InspectBackupFile(t / "d.mysql.zst").verdict, BackupFileVerdict::Damaged) << "byte " << at;
    }
}

// The start check of a packed backup reads its ends through the table of frames; what it says must be what a
// read of the whole stream says, also where the completion line lies across the last two frames, for a file
// of one frame, and for files whose table is gone or cut.
TEST(InspectPackedBackup, ItsEndsGiveTheVerdictOfTheWholeStream) {
    TempFolder t;
    const std::string completion = "-- Dump completed on 2026-12-25 10:00:00\n";
    std::string body = SmallDump().substr(0, SmallDump().size() - completion.size() - 1);
    // The last frame holds the completion line's final 10 bytes.
    std::string across = body.substr(0, (2u << 20) - completion.size() + 10 - 1) + "\n" + completion;
    ASSERT_EQ(across.size(), (2u << 20) + 10);
    auto pack = [&](const std::string& name, const std::string& text) {
        test::WriteFile(t / "in", text);
        UniqueFd in = OpenForReading(t / "in");
        UniqueFd out(::open((t / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
        EXPECT_EQ(PackStream(in.Get(), out.Get(), 1, 2), "");
        return t / name;
    };
    std::string whole = test::ReadFile(pack("whole.mysql.zst", SmallDump()));
    test::WriteFile(t / "no-table.mysql.zst", whole.substr(0, whole.size() - 40));
    test::WriteFile(t / "cut-table.mysql.zst", whole.substr(0, whole.size() - 5));
    struct Row {
        std::string path;
        BackupFileVerdict verdict;
    };
    for (const Row& row :
         {Row{t / "whole.mysql.zst", BackupFileVerdict::Complete},
          Row{pack("across.mysql.zst", across), BackupFileVerdict::Complete},
          Row{pack("across-more.mysql.zst", across.substr(0, across.size() - 10) + "\nSELECT 1\n"),
              BackupFileVerdict::Unfinished},
          Row{pack("one-frame.mysql.zst", "SET NAMES gbk;\n" + completion), BackupFileVerdict::Complete},
          Row{pack("unfinished.mysql.zst", body), BackupFileVerdict::Unfinished},
          Row{pack("empty.mysql.zst", ""), BackupFileVerdict::Empty},
          Row{t / "no-table.mysql.zst", BackupFileVerdict::Damaged},
          Row{t / "cut-table.mysql.zst", BackupFileVerdict::Damaged}})
        EXPECT_EQ(InspectBackupFile(row.path).verdict, row.verdict) << row.path;
    EXPECT_EQ(InspectBackupFile(t / "whole.mysql.zst").characterSet, "utf8mb4");
    EXPECT_EQ(InspectBackupFile(t / "one-frame.mysql.zst").characterSet, "gbk");
}

} // namespace
} // namespace tidewell
