// Choosing part of a scanned backup: which bytes are left out, and which choices are refused before the
// server is touched.
#include "descriptors.h"
#include "restore_selection.h"
#include "test_support.h"
#include "text.h"
#include "zstd_pack.h"

#include <algorithm>
#include <atomic>
#include <fcntl.h>

#include <gtest/gtest.h>

namespace tidewell {
namespace {

std::string Fixture(const char* name) {
    return test::ReadFile(std::string(TIDEWELL_JOBS_DATA "/") + name);
}

// A list that does not parse makes value() throw, so a mistyped list fails the test instead of
// choosing nothing.
std::vector<TableNamePattern> Names(std::string_view list) {
    std::string error;
    return ParseTableList(list, error).value();
}

// The dump as the feeder sends it with the chosen ranges left out.
std::string Sent(const std::string& dump, const std::vector<ByteRange>& out) {
    std::string kept;
    // The end of the last range left out. Ranges must be sorted and must not overlap, or the
    // unsigned subtraction below wraps and text is kept twice. With "abcdef" and a range at 1 of
    // length 2, "a" is kept, at becomes 3 and "def" follows: "adef".
    std::uint64_t at = 0;
    for (const ByteRange& range : out) {
        kept += dump.substr(at, range.offset - at);
        at = range.offset + range.length;
    }
    return kept + dump.substr(at);
}

TEST(RestoreSelection, APartKeepsOnlyItsSectionsAndViewsAndNoRoutines) {
    std::string dump = Fixture("object_kinds.sql");
    DumpLayout layout = ScanDump(dump);
    ASSERT_TRUE(layout.recognised) << layout.problem;
    // A view into dump, which therefore has to stay alive and unchanged while the epilogue is in
    // use.
    std::string_view epilogue = std::string_view(dump).substr(layout.epilogueOffset);

    std::vector<BackupObject> objects = ListBackupObjects(layout, epilogue);
    ASSERT_FALSE(objects.empty());
    EXPECT_EQ(objects.back().kind, BackupObject::Kind::Routines);
    auto v2 = std::ranges::find(objects, std::string("v2"), &BackupObject::name);
    ASSERT_NE(v2, objects.end());
    EXPECT_EQ(v2->kind, BackupObject::Kind::View);

    std::u16string error;
    // The first list chooses, the second excludes; an empty first list means everything. v1 reads
    // from t, so the two can be restored together.
    std::optional<ChosenObjects> chosen = ChooseObjects(layout, epilogue, {Names("t,v1"), {}}, error);
    ASSERT_TRUE(chosen) << ToUtf8(error);
    EXPECT_EQ(chosen->tables, std::vector<std::string>{"t"});
    EXPECT_EQ(chosen->views, std::vector<std::string>{"v1"});
    EXPECT_TRUE(chosen->routinesLeftOut);
    std::string sent = Sent(dump, chosen->leftOut);
    EXPECT_NE(sent.find("CREATE TABLE `t`"), std::string::npos);
    EXPECT_NE(sent.find("VIEW `v1` AS select"), std::string::npos);
    // The dump names a view in more than one place: a temporary definition in its section, then
    // the drop and the real definition in the epilogue. Any of them left in would touch v2 on the
    // target.
    for (std::string_view gone : {"CREATE TABLE `ar`", "CREATE VIEW `v2`", "VIEW `v2` AS",
                                  "DROP VIEW IF EXISTS `v2`", "PROCEDURE", "EVENT"})
        EXPECT_EQ(sent.find(gone), std::string::npos) << gone;
    // The session settings around the kept part stay: the prologue and the closing lines.
    EXPECT_TRUE(sent.starts_with(dump.substr(0, layout.prologueLength)));
    EXPECT_NE(sent.find("/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;"), std::string::npos);
    // What is sent still reads as a dump whose sections are exactly the chosen ones.
    DumpLayout again = ScanDump(sent);
    ASSERT_EQ(again.sections.size(), 2u) << again.problem;
    EXPECT_EQ(again.sections[0].name, "t");
    EXPECT_EQ(again.sections[1].name, "v1");
    // Line numbers stay those of the file: the ranges count their lines.
    std::uint64_t lines = 0;
    for (const ByteRange& range : chosen->leftOut)
        lines += range.lines;
    EXPECT_EQ(again.lines + lines, layout.lines);

    // Excluding leaves the rest; a view of a view left out is refused.
    chosen = ChooseObjects(layout, epilogue, {{}, Names("v1,v2,child,parent")}, error);
    ASSERT_TRUE(chosen) << ToUtf8(error);
    EXPECT_TRUE(chosen->views.empty());
    // Each of the four excluded names has a section of its own, the two views included, and no
    // other view remains, so the rest are all tables.
    EXPECT_EQ(chosen->tables.size(), layout.sections.size() - 4); // the sequence among them
}

TEST(RestoreSelection, ChoicesThatCannotBeRestoredSoundlyAreRefused) {
    std::string dump = Fixture("object_kinds.sql");
    DumpLayout layout = ScanDump(dump);
    std::string_view epilogue = std::string_view(dump).substr(layout.epilogueOffset);
    // The copy keeps its sections and loses only the flag, so its refusal below cannot come from a
    // missing table.
    DumpLayout unknown = layout;
    unknown.recognised = false;
    unknown.problem = "edited by hand";
    struct Row {
        const char* name;
        const DumpLayout* layout;
        RestoreSelection selection;
        std::u16string_view message;
    };
    // A view is checked against what it uses directly: v2 is refused for v1 although t is chosen.
    // A plain name and a pattern without a match have messages of their own, and excluding * from
    // everything leaves nothing to restore.
    const Row rows[] = {
        {"view without its table", &layout, {Names("v1"), {}}, u"视图 \"v1\" 使用了未选择的表或视图 \"t\""},
        {"view without its view", &layout, {Names("t,v2"), {}}, u"视图 \"v2\" 使用了未选择的表或视图 \"v1\""},
        {"a name the file lacks", &layout, {Names("t,nothere"), {}}, u"备份文件中没有表 \"nothere\"!"},
        {"a pattern that finds nothing", &layout, {Names("zz*"), {}}, u"备份文件中没有与 \"zz*\" 匹配的表!"},
        {"nothing left", &layout, {{}, Names("*")}, u"未选择要恢复的表!"},
        {"layout not recognised", &unknown, {Names("t"), {}}, u"此备份文件的结构无法识别, 只能整体恢复!"},
    };
    for (const Row& row : rows) {
        // New for each row, so that the message of an earlier row cannot pass for this one.
        std::u16string error;
        EXPECT_FALSE(ChooseObjects(*row.layout, epilogue, row.selection, error)) << row.name;
        EXPECT_TRUE(error.starts_with(row.message)) << row.name << ": " << ToUtf8(error);
    }
    EXPECT_TRUE(ListBackupObjects(unknown, epilogue).empty());
}

TEST(RestoreSelection, RangesJoinAndTravelAsText) {
    // The fields are offset, length, first line and lines. Bytes 0 to 10 and 5 to 15 overlap and
    // become 0 to 15; their lines, 1 to 3 and 2 to 3, become three and not five. The range at 50
    // stays apart, and the empty one at 70 disappears.
    std::vector<ByteRange> joined =
        JoinRanges({{50, 10, 9, 2}, {0, 10, 1, 3}, {5, 10, 2, 2}, {70, 0, 20, 0}});
    ASSERT_EQ(joined.size(), 2u);
    EXPECT_EQ(joined[0].offset, 0u);
    EXPECT_EQ(joined[0].length, 15u);
    EXPECT_EQ(joined[0].lines, 3u);
    EXPECT_EQ(ReadLeftOutText(LeftOutText(joined)).value().size(), 2u);
    EXPECT_EQ(ReadLeftOutText(LeftOutText(joined)).value()[1].firstLine, 9u);
    // One number too few, a missing line end and words for numbers. The line end matters because a
    // text cut off inside its last number would otherwise read as a smaller one.
    for (std::string_view bad : {"1 2 3\n", "1 2 3 4", "a b c d\n"})
        EXPECT_FALSE(ReadLeftOutText(bad)) << bad;
}

// The restore page's list comes from the file itself, plain or compressed, the same as from the scan.
TEST(RestoreSelection, AFileIsListedFromItsOwnBytesPlainOrCompressed) {
    test::TempFolder work;
    std::string dump = Fixture("object_kinds.sql");
    DumpLayout layout = ScanDump(dump);
    std::vector<BackupObject> expected =
        ListBackupObjects(layout, std::string_view(dump).substr(layout.epilogueOffset));
    std::string plain = work / "a.mysql";
    test::WriteFile(plain, dump);
    std::string packed = work / "a.mysql.zst";
    {
        // The block closes both descriptors before the packed file is read. PackStream returns an
        // error text, empty when it succeeded.
        UniqueFd in = OpenForReading(plain);
        UniqueFd out(::open(packed.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        ASSERT_EQ(PackStream(in.Get(), out.Get(), 1, 0), "");
    }
    std::string unknown = work / "odd.mysql";
    test::WriteFile(unknown, "CREATE USER evil;\n" + dump);
    std::atomic<bool> stop{false};
    for (const std::string& file : {plain, packed}) {
        BackupListing listing = ListBackupFile(file, stop);
        EXPECT_EQ(listing.readError, "") << file;
        ASSERT_TRUE(listing.recognised) << file;
        ASSERT_EQ(listing.objects.size(), expected.size()) << file;
        // The expected values come from the plain dump, so for the compressed file too bytes has
        // to count unpacked bytes.
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(listing.objects[i].name, expected[i].name) << file;
            EXPECT_EQ(listing.objects[i].kind, expected[i].kind) << file;
            EXPECT_EQ(listing.objects[i].rows, expected[i].rows) << file;
            EXPECT_EQ(listing.objects[i].bytes, expected[i].bytes) << file;
        }
    }
    BackupListing odd = ListBackupFile(unknown, stop);
    EXPECT_FALSE(odd.recognised);
    EXPECT_TRUE(odd.objects.empty()) << "such a file can only be restored whole";
    EXPECT_NE(ListBackupFile(work / "missing.mysql", stop).readError, "");
    // A damaged compressed file is no list of anything.
    std::string damaged = work / "b.mysql.zst";
    std::string bytes = test::ReadFile(packed);
    // XOR with a value other than zero is sure to change the byte. The change is made in a copy,
    // and what could be read before the damage must not appear as a list.
    bytes[bytes.size() / 2] ^= 0x55;
    test::WriteFile(damaged, bytes);
    BackupListing broken = ListBackupFile(damaged, stop);
    EXPECT_NE(broken.readError, "");
    EXPECT_TRUE(broken.objects.empty());
    // The same file was listed in full above, so only the flag can end this call early.
    stop = true;
    EXPECT_TRUE(ListBackupFile(plain, stop).stopped);
}

} // namespace
} // namespace tidewell
