/*
 * Checks, on values in memory and without a server, how a typed table list becomes a choice of
 * tables and how that choice is written down. ParseTableList turns text into TableNamePattern
 * items, a BackupSelection holds them, and SelectTables splits a list of object names into
 * included and ignored ones. From there the result goes two ways: into options for the dump
 * program, and through ContentsOf into sidecar lines that ReadBackupContents must read back
 * unchanged.
 */
#include "backup_file.h"
#include "backup_selection.h"
#include "job_scripts.h"
#include "text.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

// A list that does not parse is recorded as a failure with the parser's own message, and an empty
// list is returned so that the calling test can go on.
std::vector<TableNamePattern> Parsed(std::string_view text) {
    std::string error;
    std::optional<std::vector<TableNamePattern>> items = ParseTableList(text, error);
    EXPECT_TRUE(items) << text << ": " << error;
    return items.value_or(std::vector<TableNamePattern>{});
}

TEST(TableList, ItemsQuotesAndPatterns) {
    struct Row {
        const char* name;
        std::string_view text;
        std::vector<TableNamePattern> items;
    };
    // The flag of an expected item is true for a literal name and false for a pattern. An unquoted
    // * or ? makes a pattern, while quotes of either kind make the same characters literal. In " a
    // , ,b ," the outer spaces and the empty items drop out and a and b remain; `x``y` yields x`y
    // because a doubled quote stands for one.
    const Row rows[] = {
        {"plain", "a,b", {{"a", true}, {"b", true}}},
        {"spaces and empty items", " a , ,b ,", {{"a", true}, {"b", true}}},
        {"inner space kept", "order items", {{"order items", true}}},
        {"patterns", "log_*,t?", {{"log_*", false}, {"t?", false}}},
        {"backticks hold commas and stars", "`a,b`, `*`", {{"a,b", true}, {"*", true}}},
        {"doubled quotes", "`x``y`,\"it\"\"s\"", {{"x`y", true}, {"it\"s", true}}},
        {"other quote inside", "`say \"hi\"`,\"don`t\"", {{"say \"hi\"", true}, {"don`t", true}}},
        {"non-ASCII and dots", "中文表,a.b", {{"中文表", true}, {"a.b", true}}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Parsed(row.text), row.items) << row.name;

    // Refused are lists that name nothing, quotes left open, text directly after a closing quote,
    // and a quoted empty name. Empty items are dropped inside a longer list, but a list made of
    // nothing else is an error.
    for (std::string_view bad : {"", " , ", "`open", "a,`b", "`a`b", "``"}) {
        std::string error;
        EXPECT_FALSE(ParseTableList(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

// Names with commas, quotes, a line break or a lone star must survive writing and parsing.
TEST(TableList, QuotedListReadsBackAsTheSameNames) {
    std::vector<std::string> names{"a",         "x`y",    "a,b",         "it's \"q\"",
                                   "sp ace #1", "中文表", "line\nbreak", "*"};
    std::vector<TableNamePattern> back = Parsed(QuotedTableList(names));
    ASSERT_EQ(back.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(back[i].text, names[i]);
        // Without the literal flag the table named * would come back as a pattern for all tables.
        EXPECT_TRUE(back[i].literal) << names[i];
    }
}

TEST(TableList, PatternsMatchCharactersExactly) {
    struct Row {
        TableNamePattern pattern;
        std::string_view name;
        bool matches;
    };
    // A pattern must cover the whole name and respects case: log_* fits neither blog_x nor LOG_x,
    // and t? does not fit t12. In xxaxxbxx an a at index 2 is followed by a b at index 5, so *a*b*
    // fits; in xxbxxaxx no b follows the a. A star may stand for nothing, and ? takes one
    // character, whatever its length in bytes.
    const Row rows[] = {
        {{"log_*", false}, "log_2024", true},
        {{"log_*", false}, "log_", true},
        {{"log_*", false}, "blog_x", false},
        {{"log_*", false}, "LOG_x", false},
        {{"*_old", false}, "a_old_old", true},
        {{"*a*b*", false}, "xxaxxbxx", true},
        {{"*a*b*", false}, "xxbxxaxx", false},
        {{"t?", false}, "t1", true},
        {{"t?", false}, "t12", false},
        {{"t?", false}, "t表", true}, // one character, three bytes
        {{"??", false}, "表", false},
        {{"*", false}, "", true},
        {{"a*", true}, "abc", false},
        {{"a*", true}, "a*", true}, // quoted: no pattern
        {{"T", true}, "t", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.pattern.Matches(row.name), row.matches) << row.pattern.text << " ~ " << row.name;
}

TEST(BackupSelectionTest, PicksIncludedMinusExcluded) {
    std::vector<std::string> objects{"orders", "order_items", "log_1", "log_2", "v_report", "a.b"};
    BackupSelection selection;
    EXPECT_TRUE(selection.WholeDatabase());
    // order* takes orders and order_items, log_* takes log_1 and log_2, and the quoted a.b takes
    // itself. The exclusion then removes log_2, and v_report was not asked for, so these two end
    // up as ignored.
    selection.tables = Parsed("order*,log_*,`a.b`");
    selection.excluded = Parsed("log_2");
    EXPECT_FALSE(selection.WholeDatabase());
    std::u16string error;
    std::optional<TableSelection> picked = SelectTables(selection, objects, error);
    ASSERT_TRUE(picked) << ToUtf8(error);
    EXPECT_EQ(picked->included, (std::vector<std::string>{"orders", "order_items", "log_1", "a.b"}));
    EXPECT_EQ(picked->ignored, (std::vector<std::string>{"log_2", "v_report"}));
    EXPECT_TRUE(picked->Includes("orders"));
    EXPECT_FALSE(picked->Includes("v_report"));
    EXPECT_TRUE(TableSelection{}.Includes("anything")) << "the empty selection is the whole database";

    // Only an exclusion: everything else; one that finds nothing leaves everything in.
    BackupSelection exclusion;
    // `missing` finds nothing, which is accepted for an exclusion; as an included name it would
    // refuse the backup.
    exclusion.excluded = Parsed("log_*,missing");
    picked = SelectTables(exclusion, objects, error);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->ignored, (std::vector<std::string>{"log_1", "log_2"}));
}

TEST(BackupSelectionTest, RefusesWhatFindsNothing) {
    std::vector<std::string> objects{"a", "b"};
    struct Row {
        const char* tables;
        const char* excluded;
        std::u16string message;
    };
    // An unknown name and a pattern without a match get different messages. "A" fails although a
    // exists, since case counts. The last two rows find their tables but exclude all of them, and
    // an empty choice must be refused instead of passing for the whole database.
    const Row rows[] = {
        {"a,missing", nullptr, u"在数据库中未找到表 `missing`!"},
        {"x*", nullptr, u"没有与 `x*` 匹配的表!"},
        {"A", nullptr, u"在数据库中未找到表 `A`!"},
        {nullptr, "*", u"未选择要备份的表!"},
        {"a", "a", u"未选择要备份的表!"},
    };
    for (const Row& row : rows) {
        BackupSelection selection;
        // A null side stays an empty list. Parsed could not be used for it, because an empty text
        // is a parse error.
        if (row.tables)
            selection.tables = Parsed(row.tables);
        if (row.excluded)
            selection.excluded = Parsed(row.excluded);
        std::u16string error;
        EXPECT_FALSE(SelectTables(selection, objects, error)) << ToUtf8(row.message);
        EXPECT_EQ(error, row.message);
    }
    // A database without tables backs up as before.
    std::u16string error;
    // Having no tables is an error only when some were asked for.
    EXPECT_TRUE(SelectTables(BackupSelection{}, {}, error));
}

TEST(BackupSelectionTest, AViewIsNeverSelectedWithoutWhatItReads) {
    // The last field is the view's definition, where names are quoted and carry their database.
    // The dot in d.b and the doubled backtick in x`y make sure that names are recognised in this
    // quoted form.
    std::vector<CatalogTable> tables{
        {"t", false, "InnoDB", 0, 0, ""},
        {"x`y", false, "InnoDB", 0, 0, ""},
        {"v", true, "", 0, 0, "select `d.b`.`x``y`.`id` AS `id` from `d.b`.`x``y`"},
        {"w", true, "", 0, 0, "select `d.b`.`t`.`id` AS `id` from `d.b`.`t`"},
    };
    // Fills just the ignored list, which is therefore all that the function needs to know of the
    // choice.
    auto check = [&](std::vector<std::string> ignored, DumpParts parts = DumpParts::StructureAndData) {
        BackupSelection selection;
        selection.parts = parts;
        TableSelection chosen;
        chosen.ignored = std::move(ignored);
        return ViewMissingItsTables("d.b", tables, selection, chosen);
    };
    // View v is kept while x`y, which it reads, is ignored. The message writes the table in its
    // quoted form, `x``y`.
    EXPECT_EQ(check({"x`y"}), u"视图 `v` 用到未选择的表 `x``y`, 请一并选择该表或不选择该视图!");
    EXPECT_EQ(check({"x`y", "v"}), std::nullopt) << "the view goes with it";
    EXPECT_EQ(check({"t", "w"}), std::nullopt);
    EXPECT_EQ(check({}), std::nullopt);
    EXPECT_EQ(check({"x`y"}, DumpParts::DataOnly), std::nullopt) << "no view is created from rows alone";
}

TEST(BackupSelectionTest, DumpProgramOptions) {
    struct Row {
        const char* name;
        DumpParts parts;
        bool routines, events, triggers;
        std::string options;
    };
    // Routines and events are asked for by name, while triggers need an option to be left out,
    // because the dump program writes them by default.
    const Row rows[] = {
        {"everything, as always", DumpParts::StructureAndData, true, true, true, "--routines --events"},
        {"structure only", DumpParts::StructureOnly, true, true, true, "--routines --events --no-data"},
        {"data only", DumpParts::DataOnly, true, true, true, "--routines --events --no-create-info"},
        {"no routines", DumpParts::StructureAndData, false, true, true, "--events"},
        {"nothing but tables", DumpParts::StructureAndData, false, false, false, "--skip-triggers"},
    };
    for (const Row& row : rows) {
        BackupSelection selection;
        selection.parts = row.parts;
        selection.routines = row.routines;
        selection.events = row.events;
        selection.triggers = row.triggers;
        EXPECT_EQ(DumpContentOptions(selection), row.options) << row.name;
    }
    // A script filled with default values must ask for the same contents as an empty selection, or
    // the two defaults would drift apart.
    EXPECT_EQ(ScriptValues{}.dumpContents, DumpContentOptions(BackupSelection{}));

    // With nothing to ignore there is not even a group heading.
    EXPECT_EQ(IgnoredTablesOptionText("d", {}), "");
    std::vector<std::string> ignored{"a.b", "q\"\\", "sp #1", "中文"};
    EXPECT_EQ(IgnoredTablesOptionText("my db", ignored), "[mysqldump]\n"
                                                         "ignore-table=\"my db.a.b\"\n"
                                                         "ignore-table=\"my db.q\\\"\\\\\"\n"
                                                         "ignore-table=\"my db.sp #1\"\n"
                                                         "ignore-table=\"my db.中文\"\n");
}

TEST(BackupSelectionTest, SidecarSaysWhatTheBackupHolds) {
    TableSelection all;
    BackupContents whole = ContentsOf(BackupSelection{}, all);
    EXPECT_EQ(whole.known, BackupContents::Known::All);
    EXPECT_EQ(ContentsSidecarLines(whole), "\r\nContents=all");

    // Both the reduced parts and the ignored table make this a part; the sidecar has to carry the
    // two facts separately.
    BackupSelection selection;
    selection.parts = DumpParts::StructureOnly;
    selection.events = false;
    TableSelection some{{"t", "x`y", "a,b", "two\nlines", "中文"}, {"other"}};
    BackupContents part = ContentsOf(selection, some);
    // The text of SidecarText has no line end of its own, which is why the contents lines begin
    // with one.
    std::string sidecar = SidecarText("utf8mb4", "utf8mb4_bin") + ContentsSidecarLines(part);
    EXPECT_EQ(sidecar, "Charset=utf8mb4\r\nCollation=utf8mb4_bin\r\nContents=part\r\n"
                       "Tables=`t`,`x``y`,`a,b`,`two\nlines`,`中文`\r\nParts=structure\r\n"
                       "Routines=yes\r\nEvents=no\r\nTriggers=yes");
    // One table name holds a bare line feed inside its quotes. The reader must not end the list
    // there, although it does accept bare line feeds as line ends, as a row further down shows.
    EXPECT_EQ(ReadBackupContents(sidecar), part);
    EXPECT_EQ(ReadBackupContents(SidecarText("a", "b") + ContentsSidecarLines(whole)), whole);
    // The earlier readers still find their two keys.
    CharacterSetNames names;
    ReadSidecarText(FromUtf8(sidecar), names);
    EXPECT_EQ(names.characterSet, u"utf8mb4");
    EXPECT_EQ(names.collation, u"utf8mb4_bin");

    // All tables but not all of them: still a part, never "all".
    TableSelection every{{"t"}, {}};
    EXPECT_EQ(ContentsOf(selection, every).known, BackupContents::Known::Part);

    struct Row {
        const char* name;
        std::string_view text;
        BackupContents::Known known;
    };
    // When the contents cannot be made out, the answer is Unknown and not All: a missing key, an
    // unknown word and a list that does not parse all lead there. A part without a table list is
    // still known to be a part.
    const Row rows[] = {
        {"written before", "Charset=latin1\r\nCollation=latin1_bin", BackupContents::Known::Unknown},
        {"bare line ends", "Charset=x\nContents=all\n", BackupContents::Known::All},
        {"unknown word", "Contents=most", BackupContents::Known::Unknown},
        {"unreadable list", "Contents=part\r\nTables=`open", BackupContents::Known::Unknown},
        {"part without tables", "Contents=part", BackupContents::Known::Part},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ReadBackupContents(row.text).known, row.known) << row.name;

    EXPECT_EQ(DescribeContents(part),
              "PART of the database: 5 tables and views (`t`,`x``y`,`a,b`,`two\nlines`,"
              "`中文`), structure only, without events");
    // A default BackupContents claims nothing about the backup.
    EXPECT_TRUE(DescribeContents(BackupContents{}).starts_with("unknown"));
}

} // namespace
} // namespace tidewell
