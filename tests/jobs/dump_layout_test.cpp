/*
 * Checks the scan that cuts the text of a database dump into a prologue, one section per table,
 * sequence or view, and an epilogue, and the code that stores, reads back and divides that layout.
 * Most tests take a dump from the data folder, change it at one place with Replaced and scan the
 * result with ScanDump or by feeding a DumpScanner in pieces or in parts on threads. They then
 * compare the layout with fixed expectations, or its text form with that of one plain scan. The
 * fixtures are matched by exact pieces of text, so a change to a data file must keep those pieces.
 */
#include "backup_file.h"
#include "backup_verify.h"
#include "dump_layout.h"
#include "job_scripts.h"
#include "row_cuts.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

// A real dump of one database: tables with odd names and tricky strings, a foreign key, a trigger, a MyISAM
// table, two views (one on the other), an event, a function and a procedure.
std::string Fixture() {
    // The macro has to expand to a string literal, because it is joined to the file name as
    // adjacent literals when the file is compiled.
    return test::ReadFile(TIDEWELL_JOBS_DATA "/one_database.sql");
}

// Changes the first occurrence only, so a caller that means a later table has to pass enough
// surrounding text to match there and nowhere earlier. An empty `from` is found at 0 and puts `to`
// at the front.
std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    size_t at = text.find(from);
    // A piece of text that is no longer in the fixture fails the test here and names itself. It is
    // an EXPECT because gtest's ASSERT macros return without a value, which a function returning a
    // string cannot do.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Puts the verdict and the sections into one string, so that two layouts compare with a single
// EXPECT_EQ and a mismatch prints both in readable form. Prologue, epilogue, databases and row
// cuts are not in it; tests that need more than the sections compare LayoutText instead.
std::string Described(const DumpLayout& layout) {
    std::string text = layout.recognised ? "recognised" : "not recognised: " + layout.problem;
    for (const DumpSection& s : layout.sections)
        text += "\n" + std::string(s.kind == DumpSection::Kind::Table ? "table " : "view ") + s.name + " @" +
                std::to_string(s.offset) + "+" + std::to_string(s.length) + " line " +
                std::to_string(s.firstLine) + " rows " + std::to_string(s.rows);
    return text;
}

// Walks the sections in file order with a running offset that starts at the end of the prologue.
// Because each section must start where the one before ended and the epilogue must start where the
// last one ends, the pieces together cover the dump with no byte lost or read twice.
TEST(DumpLayout, CutsARealDumpIntoPrologueSectionsAndEpilogue) {
    std::string dump = Fixture();
    DumpLayout layout = ScanDump(dump);
    ASSERT_TRUE(layout.recognised) << layout.problem;
    EXPECT_TRUE(layout.completed);
    EXPECT_EQ(layout.size, dump.size());

    struct Expected {
        DumpSection::Kind kind;
        std::string name;
        std::uint64_t rows;
    };
    // In the order of the file, tables before views. The row counts are those of the INSERT
    // statements in the fixture; a view has no rows of its own and counts 0.
    const std::vector<Expected> expected{
        {DumpSection::Kind::Table, "a b", 4}, {DumpSection::Kind::Table, "c", 3},
        {DumpSection::Kind::Table, "e", 0},   {DumpSection::Kind::Table, "m", 0},
        {DumpSection::Kind::View, "v1", 0},   {DumpSection::Kind::View, "v2", 0}};
    // Has to stop the test on a mismatch, since the loop below indexes layout.sections by the
    // positions of the expected list.
    ASSERT_EQ(layout.sections.size(), expected.size()) << Described(layout);
    // The pieces follow each other without a gap, and each starts at the "--" line over its comment.
    std::uint64_t at = layout.prologueLength;
    for (size_t i = 0; i < expected.size(); ++i) {
        const DumpSection& section = layout.sections[i];
        EXPECT_EQ(section.kind, expected[i].kind) << i;
        EXPECT_EQ(section.name, expected[i].name) << i;
        EXPECT_EQ(section.rows, expected[i].rows) << section.name;
        EXPECT_EQ(section.offset, at) << section.name;
        std::string_view text = std::string_view(dump).substr(section.offset, section.length);
        EXPECT_TRUE(text.starts_with("--\n-- " +
                                     std::string(expected[i].kind == DumpSection::Kind::Table
                                                     ? "Table structure for table `"
                                                     : "Temporary table structure for view `") +
                                     section.name + "`\n--\n"))
            << text.substr(0, 80);
        std::uint64_t lineOfOffset = 1 + std::count(dump.begin(), dump.begin() + section.offset, '\n');
        EXPECT_EQ(section.firstLine, lineOfOffset) << section.name;
        at += section.length;
    }
    // The running offset now stands after the last section, so this closes the chain from the
    // prologue to the epilogue.
    EXPECT_EQ(layout.epilogueOffset, at);
    EXPECT_TRUE(std::string_view(dump).substr(at).starts_with("--\n-- Dumping events for database 'd1'"));
    // The trigger stays with its table; the routines and the final views are in the epilogue.
    EXPECT_NE(std::string_view(dump)
                  .substr(layout.sections[1].offset, layout.sections[1].length)
                  .find("TRIGGER t1"),
              std::string::npos);
    // The temporary view sections hold placeholders only, so the real definition, with its "AS
    // select", is looked for here and not in the sections.
    std::string_view epilogue = std::string_view(dump).substr(layout.epilogueOffset);
    for (std::string_view part : {"PROCEDURE `p`", "FUNCTION `f`", "EVENT `ev`", "VIEW `v2` AS select"})
        EXPECT_NE(epilogue.find(part), std::string::npos) << part;
}

// The scanner carries its state from one Feed to the next, so a cut inside a string, a comment
// marker or a line end must not change the result. Both ends are among the cuts, which also makes
// one of the two feeds empty. Each cut costs a scan of the whole dump, so the time grows with the
// square of the fixture's size.
TEST(DumpLayout, EveryCutOfTheInputGivesTheSameLayout) {
    std::string dump = Fixture();
    std::string whole = Described(ScanDump(dump));
    for (size_t cut = 0; cut <= dump.size(); ++cut) {
        DumpScanner scanner;
        scanner.Feed(std::string_view(dump).substr(0, cut));
        scanner.Feed(std::string_view(dump).substr(cut));
        ASSERT_EQ(Described(scanner.Finish()), whole) << "cut at " << cut;
    }
    // The extreme case: no token longer than one byte ever arrives in a single piece, so whatever
    // looks ahead has to wait for the next call.
    DumpScanner bytewise;
    for (char c : dump)
        bytewise.Feed(std::string_view(&c, 1));
    EXPECT_EQ(Described(bytewise.Finish()), whole);
}

// Each row changes the good dump in one respect and gives a fragment of the problem that the scan
// has to report. Checking the fragment as well as the refusal makes sure that the dump is refused
// for the reason meant and not for a side effect of the change.
TEST(DumpLayout, LayoutsThatAreNotADumpOfOneDatabaseAreNotRecognised) {
    std::string dump = Fixture();
    std::string header = "--\n-- Table structure for table `c`\n--\n";
    std::string routines = "--\n-- Dumping routines for database 'd1'\n--\n";
    struct Row {
        std::string name;
        std::string text;
        std::string problem;
    };
    std::string stripped; // as --skip-comments writes it
    // Goes line by line and keeps the lines that do not start with "--". Each step moves to the
    // byte after the next line end, so the loop relies on the fixture ending in one.
    for (size_t start = 0; start < dump.size();) {
        size_t end = dump.find('\n', start);
        std::string_view line = std::string_view(dump).substr(start, end - start + 1);
        if (!line.starts_with("--"))
            stripped += line;
        start = end + 1;
    }
    // The first two rows cut the text off, the others insert or exchange a piece. In the row with
    // the NUL byte the length 10 is given to the string explicitly, because a string made from the
    // bare literal would end at the NUL. The order of the rows matters: one of them is looked up
    // by its index further down.
    const Row rows[] = {
        {"truncated in a string", dump.substr(0, dump.find("x;\\n-- not")), "ends inside"},
        {"truncated between tables", dump.substr(0, dump.find(header)), "no routines"},
        {"a second database", Replaced(dump, header, "--\n-- Current Database: `other`\n--\n" + header),
         "section comment without its statements"},
        {"a table after the routines",
         Replaced(dump, routines, routines + "--\n-- Table structure for table `z`\n--\n"),
         "after the routines"},
        {"data of another table",
         Replaced(dump, "-- Dumping data for table `c`", "-- Dumping data for table `e`"),
         "another table's comment"},
        {"the same table twice",
         Replaced(dump, "-- Table structure for table `e`", "-- Table structure for table `c`"),
         "another object than its comment"},
        {"a section under another delimiter",
         Replaced(dump, "--\n-- Table structure for table `e`",
                  "DELIMITER $$\n--\n-- Table structure for table `e`"),
         "DELIMITER command outside"},
        {"a USE statement",
         Replaced(dump, "DROP TABLE IF EXISTS `c`;", "USE other;\nDROP TABLE IF EXISTS `c`;"),
         "section comment"},
        {"a name that is not quoted",
         Replaced(dump, "-- Table structure for table `e`", "-- Table structure for table e"),
         "comment the dump program does not write"},
        {"a block comment between statements",
         Replaced(dump, "DROP TABLE IF EXISTS `c`;", "/* a note */\nDROP TABLE IF EXISTS `c`;"),
         "comment the dump program does not write"},
        {"a second dump glued on", dump + dump, "does not write"},
        {"rows from a query",
         Replaced(dump, "INSERT INTO `c` VALUES",
                  "INSERT INTO `c` (`id`, `aid`) SELECT 1, 2;\nINSERT INTO `c` VALUES"),
         "does not write"},
        {"a NUL byte", Replaced(dump, "paren ( )", std::string("paren \0( )", 10)),
         "stops reading at line 42"},
        {"a table named otherwise than its comment",
         Replaced(dump, "DROP TABLE IF EXISTS `c`;", "DROP TABLE IF EXISTS `x`;"), "another object"},
        {"a CREATE TABLE of another table", Replaced(dump, "CREATE TABLE `c` (", "CREATE TABLE `x` ("),
         "`x`"},
        {"a statement the dump program does not write",
         Replaced(dump, "UNLOCK TABLES;\n\n--\n-- Table structure for table `c`",
                  "UNLOCK TABLES;\nCREATE USER evil;\n\n--\n-- Table structure for table `c`"),
         "does not write"},
        {"a trigger of another table",
         Replaced(dump, "TRIGGER t1 BEFORE INSERT ON c", "TRIGGER t1 BEFORE INSERT ON e"), "trigger of `e`"},
    };
    // Data without its table's CREATE TABLE, as --no-create-info writes it.
    size_t create = dump.find("CREATE TABLE `c` (");
    // Adding 2 steps over the ";\n" itself, so the range from create to created is exactly the one
    // statement and the next line moves up into its place.
    size_t created = dump.find(";\n", create) + 2;
    std::string noCreate = dump.substr(0, create) + dump.substr(created);
    DumpLayout withoutCreate = ScanDump(noCreate);
    EXPECT_FALSE(withoutCreate.recognised);
    // Its sections are still shown by their comments, for the progress of a restore with one client.
    ASSERT_EQ(withoutCreate.sections.size(), 6u) << Described(withoutCreate);
    // The table keeps its place in the list although its CREATE TABLE is gone: the comment over it
    // is enough for a name.
    EXPECT_EQ(withoutCreate.sections[1].name, "c");
    for (const Row& row : rows) {
        DumpLayout layout = ScanDump(row.text);
        EXPECT_FALSE(layout.recognised) << row.name;
        EXPECT_NE(layout.problem.find(row.problem), std::string::npos) << row.name << ": " << layout.problem;
    }
    // Index 7 is the row "a USE statement". A row added above it shifts the index. The database is
    // reported although the dump as a whole is refused.
    EXPECT_EQ(ScanDump(rows[7].text).databases, std::vector<std::string>{"other"});

    // Without its comments the dump is still known by its statements alone.
    DumpLayout plain = ScanDump(stripped);
    // A dump written without comments has to be recognised as well, with each section found from
    // its statements.
    ASSERT_TRUE(plain.recognised) << plain.problem;
    DumpLayout commented = ScanDump(dump);
    ASSERT_EQ(plain.sections.size(), commented.sections.size());
    // Offsets and line numbers are left out of the comparison, because taking out the comment
    // lines moves everything behind them. Names, kinds and row counts have to stay the same.
    for (size_t i = 0; i < plain.sections.size(); ++i) {
        EXPECT_EQ(plain.sections[i].name, commented.sections[i].name);
        EXPECT_EQ(plain.sections[i].kind, commented.sections[i].kind);
        EXPECT_EQ(plain.sections[i].rows, commented.sections[i].rows);
    }
}

// The text of a section comment can also turn up as data, as part of a name or inside a trigger. A
// scan that looked at lines alone would start a section there and cut a statement in two, so the
// scanner has to know at each line whether it is between statements.
TEST(DumpLayout, ASectionCommentOnlyCountsBetweenStatements) {
    std::string dump = Fixture();
    // Begins and ends with a line end, so that wherever it is put in, its three lines stand alone
    // at the start of a line, just as in a real section comment.
    std::string fake = "\n--\n-- Table structure for table `fake`\n--\n";
    struct Row {
        std::string name;
        std::string text;
    };
    const Row rows[] = {
        {"in a string", Replaced(dump, "(2,'it\\'s')", "(2,'it\\'s" + fake + "')")},
        {"in a double-quoted string", Replaced(dump, "(4,NULL)", "(4,\"a\\\"" + fake + "\")")},
        {"in a quoted name", Replaced(dump, "KEY `aid` (`aid`),", "KEY `aid" + fake + "` (`aid`),")},
        {"in a block comment inside a statement",
         Replaced(dump, "DROP TABLE IF EXISTS `c`;", "DROP TABLE /* a note" + fake + "*/ IF EXISTS `c`;")},
        {"inside a statement",
         Replaced(dump, "DROP TABLE IF EXISTS `c`;", "DROP TABLE" + fake + "IF EXISTS `c`;")},
        {"in a trigger body under DELIMITER ;;",
         Replaced(dump, "BEGIN SET NEW.id = NEW.id + 1;", "BEGIN SET NEW.id = NEW.id + 1;" + fake)},
    };
    // Besides the missing `fake` section, the row count of the first table shows that the scan
    // found its way out of the string, name or comment again. Had it lost its place, the rows
    // after the fake text would be missing from the count.
    for (const Row& row : rows) {
        DumpLayout layout = ScanDump(row.text);
        ASSERT_TRUE(layout.recognised) << row.name << ": " << layout.problem;
        EXPECT_EQ(layout.sections.size(), 6u) << row.name << Described(layout);
        for (const DumpSection& section : layout.sections)
            EXPECT_NE(section.name, "fake") << row.name;
        EXPECT_EQ(layout.sections[0].rows, 4u) << row.name;
    }
}

// Replaces the INSERT of table `c` with other spellings and checks the row count of its section,
// which has index 1. A row is a parenthesised group at the outer level of the VALUES list.
TEST(DumpLayout, CountsTheRowsOfEveryInsertForm) {
    std::string dump = Fixture();
    // Has to match the fixture byte for byte, line ends included. It holds three rows, and the
    // first case below adds to it instead of replacing it.
    std::string data = "INSERT INTO `c` VALUES\n(1,1),\n(6,2),\n(7,3);";
    struct Row {
        std::string name;
        std::string insert;
        std::uint64_t rows;
    };
    // In the first case the count is 3 + 2 + 1 = 6: the inner parentheses of (8,(1+2)) are part of
    // a value and add no row. In the case with strings, the parentheses between quotes and the
    // escaped quote must not be counted or end the string early, which leaves 2. A column list
    // before VALUES is no row either.
    const Row rows[] = {
        {"several statements",
         data + "\nINSERT INTO `c` VALUES (8,(1+2)),(9,4);\nINSERT INTO `c` VALUES (10,5);", 6},
        {"a column list", "INSERT INTO `c` (`id`, `aid`) VALUES (1,1),(2,2);", 2},
        {"one row per statement", "INSERT INTO `c` VALUES (1,1);\nINSERT INTO `c` VALUES (2,2);", 2},
        {"parentheses in strings", "INSERT INTO `c` VALUES (1,'(('),(2,'\\')(');", 2},
        {"replace and ignore", "REPLACE INTO `c` VALUES (1,1);\nINSERT IGNORE INTO `c` VALUES (2,2),(3,3);",
         3},
        {"lower case", "insert into `c` values (1,1),(2,2);", 2},
    };
    for (const Row& row : rows) {
        DumpLayout layout = ScanDump(Replaced(dump, data, row.insert));
        ASSERT_TRUE(layout.recognised) << row.name << ": " << layout.problem;
        EXPECT_EQ(layout.sections[1].rows, row.rows) << row.name;
    }
}

// Builds smaller dumps by joining a front part of the fixture to a later part, which leaves out
// what lies between. The scan then has to find the start of the epilogue without the comments
// about events and routines that usually mark it.
TEST(DumpLayout, ADumpWithoutRoutinesEndsAtItsClosingSettings) {
    std::string dump = Fixture();
    size_t events = dump.find("--\n-- Dumping events");
    size_t closing = dump.find("/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;");
    // Without views, events and routines: the tables, then the closing settings.
    size_t views = dump.find("--\n-- Temporary table structure for view `v1`");
    // Drops the view placeholders, the events, the routines and the final views in one go. The
    // closing settings now begin at the offset where the views stood, which is why the epilogue is
    // expected at `views`.
    std::string plain = dump.substr(0, views) + dump.substr(closing);
    DumpLayout layout = ScanDump(plain);
    ASSERT_TRUE(layout.recognised) << layout.problem;
    EXPECT_EQ(layout.sections.size(), 4u);
    EXPECT_EQ(layout.epilogueOffset, views);
    EXPECT_TRUE(layout.completed);
    // Checks the fixture and not the scan: the events have to lie before the closing settings, or
    // the text built above would still contain them.
    EXPECT_GT(closing, events);

    // A database without tables: the prologue runs into the epilogue.
    std::string empty = dump.substr(0, dump.find("--\n-- Table structure")) + dump.substr(events);
    DumpLayout none = ScanDump(empty);
    EXPECT_TRUE(none.recognised) << none.problem;
    // With no section in between, prologue and epilogue touch, so the end of one is the start of
    // the other.
    EXPECT_TRUE(none.sections.empty());
    EXPECT_EQ(none.prologueLength, none.epilogueOffset);

    // Without the completion line the layout still stands, but the dump is not whole.
    std::string cut = dump.substr(0, dump.rfind("-- Dump completed"));
    // The flag stands apart from `recognised`: a dump may be cut into sections and still lack its
    // last line.
    EXPECT_FALSE(ScanDump(cut).completed);
}

// Fills the layout with values that are hard to store in a text of lines and fields: spaces, a
// tab, line ends, a backquote and the percent sign, which the text form itself uses for escapes
// such as %0A.
TEST(DumpLayout, TheLayoutTextReadsBackAsTheSameLayoutAndRefusesAnythingElse) {
    DumpLayout layout = ScanDump(Fixture());
    layout.problem = "odd % text\nwith a line end";
    layout.databases = {"d 1", "%"};
    layout.ownDatabaseStatements = {ByteRange{10, 20, 3, 2}};
    layout.databaseProblem = "two";
    layout.sections.front().kind = DumpSection::Kind::Sequence;
    layout.sections.front().name = "a\tb `c`\r\n";
    std::string text = LayoutText(layout);
    std::optional<DumpLayout> back = ReadLayoutText(text);
    ASSERT_TRUE(back.has_value()) << text;
    // Equal texts show that nothing stored was changed by reading. A field that LayoutText left
    // out or wrote wrongly would be the same in both texts, however, so the lines after this one
    // compare some fields with the original layout directly.
    EXPECT_EQ(LayoutText(*back), text);
    EXPECT_EQ(back->sections.front().name, layout.sections.front().name);
    EXPECT_EQ(back->problem, layout.problem);
    EXPECT_EQ(back->Tables(), layout.Tables());
    // The last of the four numbers given to the ByteRange above is its count of lines, 2.
    EXPECT_EQ(back->ownDatabaseStatements.front().lines, 2u);

    // Every cut of the text, and a text with a changed or unknown field, is no layout.
    for (size_t cut = 0; cut < text.size(); ++cut)
        EXPECT_FALSE(ReadLayoutText(std::string_view(text).substr(0, cut)).has_value()) << cut;
    // The changes in turn: a size that is no number, a flag with a digit too many, a second end
    // line, a misspelt kind, an unknown field, an escape with one digit missing and a number put
    // into a section's line. The reader has to refuse the whole text each time and not skip the
    // part it cannot read.
    for (auto [from, to] :
         std::vector<std::pair<std::string, std::string>>{{"size ", "size x"},
                                                          {"recognised ", "recognised 2"},
                                                          {"end\n", "end\nend\n"},
                                                          {"section table ", "section tabel "},
                                                          {"lines ", "colour red\nlines "},
                                                          {"%0A", "%0"},
                                                          {"section table ", "section table 99999999999 "}})
        EXPECT_FALSE(ReadLayoutText(Replaced(text, from, to)).has_value()) << from << " -> " << to;
}

// The fixture with the rows of `a b` in three INSERT statements, and those of `c` (which has a trigger and
// a foreign key, and here a primary key) in two.
std::string ManyInserts() {
    // Ends the first INSERT of `a b` after its second row, puts in a statement with the single row
    // (22,'x') and begins a third one for the rows that are left.
    std::string dump =
        Replaced(Fixture(), "(2,'it\\'s'),\n",
                 "(2,'it\\'s');\nINSERT INTO `a b` VALUES (22,'x');\nINSERT INTO `a b` VALUES\n");
    // Without a primary key a table's rows are not cut at all, so `c` is given one here; its id
    // column becomes NOT NULL along with it.
    dump = Replaced(dump, "  `id` int(11) DEFAULT NULL,\n  `aid` int(11) DEFAULT NULL,\n  KEY `aid` (`aid`),",
                    "  `id` int(11) NOT NULL,\n  `aid` int(11) DEFAULT NULL,\n  PRIMARY KEY (`id`),\n"
                    "  KEY `aid` (`aid`),");
    // Looks for the end of the first INSERT of `c` and puts the second one directly behind its
    // line end, so that both begin at the start of a line.
    size_t c = dump.find("INSERT INTO `c` VALUES");
    size_t end = dump.find(";\n", c);
    return dump.insert(end + 2, "INSERT INTO `c` VALUES (90,1,2);\n");
}

// Finds a section by name, so that tests need not rely on positions. An unknown name fails the
// test and gives the first section instead, so that the caller can go on; the layout must
// therefore have at least one.
const DumpSection& Section(const DumpLayout& layout, const std::string& name) {
    for (const DumpSection& section : layout.sections)
        if (section.name == name)
            return section;
    ADD_FAILURE() << name;
    return layout.sections.front();
}

// Counts the line ends before the offset independently of the scanner, which makes it a check on
// the line numbers that the scanner keeps while it reads. The first line is 1.
std::uint64_t LineOf(std::string_view dump, std::uint64_t offset) {
    return 1 + static_cast<std::uint64_t>(
                   std::count(dump.begin(), dump.begin() + static_cast<long>(offset), '\n'));
}

// Scans with a spacing of 1, so that no INSERT is passed over for lying too close to the one
// before. Each cut place must be the start of an INSERT, except the last one, which marks the end
// of the rows.
TEST(DumpLayout, TheRowsOfAnInnoDbTableAreCutAtItsInsertStatementsOnly) {
    std::string dump = ManyInserts();
    DumpLayout layout = ScanDump(dump, 1);
    ASSERT_TRUE(layout.recognised) << layout.problem;
    std::string_view text(dump);
    for (auto [name, inserts] : {std::pair<std::string, size_t>{"a b", 3}, {"c", 2}}) {
        const DumpSection& section = Section(layout, name);
        // One more than there are statements: three INSERTs of `a b` give four points, since each
        // statement needs an end as well as a start.
        ASSERT_EQ(section.rowCuts.size(), inserts + 1) << name;
        for (size_t i = 0; i < section.rowCuts.size(); ++i) {
            const LinePoint& cut = section.rowCuts[i];
            EXPECT_EQ(cut.line, LineOf(text, cut.offset)) << name << i;
            std::string_view at = text.substr(cut.offset);
            // The closing point has to be at ENABLE KEYS and not after it, because the keys may be
            // switched on and the lock given up only when all rows are in.
            EXPECT_TRUE(i + 1 < section.rowCuts.size() ? at.starts_with("INSERT INTO `" + name + "` VALUES")
                                                       : at.starts_with("/*!40000 ALTER TABLE `" + name +
                                                                        "` ENABLE KEYS */;\nUNLOCK TABLES;"))
                << name << i << ": " << at.substr(0, 40);
        }
        // The first statement alone, the others one piece each, then the rest: keys, unlock and, for `c`,
        // its trigger.
        std::optional<RowCut> cut = CutRows(section, LineOf(text, section.offset + section.length), {1, 1});
        ASSERT_TRUE(cut.has_value()) << name;
        // The lead runs from the first cut to the second, so it is exactly the first INSERT. What
        // comes before it in the section, the structure and the settings around the data, is in
        // none of the three parts of the cut.
        EXPECT_EQ(cut->lead.offset, section.rowCuts[0].offset) << name;
        EXPECT_EQ(cut->lead.offset + cut->lead.length, section.rowCuts[1].offset) << name;
        // With a piece size of 1 byte a single statement already fills a piece, so no two
        // statements share one. The first went into the lead, which leaves 2 pieces for `a b` and
        // 1 for `c`.
        ASSERT_EQ(cut->pieces.size(), inserts - 1) << name;
        for (const ByteRange& piece : cut->pieces) {
            EXPECT_TRUE(text.substr(piece.offset, piece.length).starts_with("INSERT INTO")) << name;
            EXPECT_EQ(piece.lines, LineOf(text, piece.offset + piece.length) - piece.firstLine) << name;
        }
        EXPECT_EQ(cut->pieces.front().offset, section.rowCuts[1].offset) << name;
        // The rest has to reach the end of the section, or what follows the rows would be left out
        // of a restore from the pieces.
        EXPECT_EQ(cut->rest.offset + cut->rest.length, section.offset + section.length) << name;
        // A trigger created before the last rows are in would fire for them, so it belongs to the
        // rest and must not slip into a piece. Of the two tables `c` alone has one.
        EXPECT_EQ(text.substr(cut->rest.offset, cut->rest.length).find("TRIGGER") != std::string_view::npos,
                  name == "c");
        // Rows that fill no more than one piece, or no more than one client's share, go whole.
        EXPECT_FALSE(CutRows(section, 1, {1 << 20, 1}).has_value()) << name;
        // Here the piece size is small enough and the share is what stops the cut: the few rows of
        // the fixture come nowhere near 1 << 20 bytes.
        EXPECT_FALSE(CutRows(section, 1, {1, 1 << 20}).has_value()) << name;
    }
    // Cut places are kept a spacing apart (the three INSERTs of `a b` lie within a few bytes), but the first
    // statement is always a piece of its own.
    for (std::uint64_t spacing : {std::uint64_t{40}, DumpScanner::kCutSpacing}) {
        const std::vector<LinePoint>& cuts = Section(ScanDump(dump, spacing), "a b").rowCuts;
        ASSERT_EQ(cuts.size(), 3u) << spacing;
        EXPECT_EQ(cuts[1], Section(layout, "a b").rowCuts[1]) << spacing;
    }

    // The cuts go through the layout text, which refuses them out of order.
    std::string stored = LayoutText(layout);
    // Reading back has to keep offset and line of each point, which the next two checks compare
    // for both tables.
    std::optional<DumpLayout> back = ReadLayoutText(stored);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(Section(*back, "a b").rowCuts, Section(layout, "a b").rowCuts);
    EXPECT_EQ(Section(*back, "c").rowCuts, Section(layout, "c").rowCuts);
    const LinePoint& second = Section(layout, "a b").rowCuts[1];
    // A cut place is stored as its offset and its line, each with a space before it. Written
    // twice, it gives two equal places in a row, where the offsets have to rise, and one point
    // more than the stored count.
    std::string swapped = " " + std::to_string(second.offset) + " " + std::to_string(second.line);
    EXPECT_FALSE(ReadLayoutText(Replaced(stored, swapped, swapped + swapped)).has_value());
    // Table `a b` has 4 points. A count of 5 asks for a point that is not there, and the reader
    // must not make do with fewer.
    EXPECT_FALSE(ReadLayoutText(Replaced(stored, "cuts 4 ", "cuts 5 ")).has_value());
}

// Only a table into which several sessions insert without ever waiting for each other is cut: its only
// unique index the primary key, nothing the scan does not know, under the settings that make it so.
// The pieces are dealt largest first; the table's last rows come in smaller and smaller pieces, so that the
// clients end about one statement apart rather than one piece apart.
TEST(DumpLayout, ATablesLastRowsGoInSmallerPieces) {
    // One statement is 1 << 20 bytes, so that sizes divided by it are whole numbers of statements.
    // The section is made up by hand and has no text behind it, as CutRows works on offsets alone.
    constexpr std::uint64_t kStatement = 1 << 20;
    DumpSection section;
    // The loop below sets 201 points, from 2 to 202 statements' length, which makes 200
    // statements. The section's length of 205 leaves room after the last point for the rest.
    section.length = 205 * kStatement;
    for (std::uint64_t i = 0; i <= 200; ++i)
        section.rowCuts.push_back({(i + 2) * kStatement, i + 10});
    const std::uint64_t piece = 16 * kStatement;
    // The first statement becomes the lead, so 199 statements are dealt out. That is more than one
    // piece of 16 and more than the share of 50, so the rows have to be cut.
    std::optional<RowCut> cut = CutRows(section, 300, {piece, 50 * kStatement});
    ASSERT_TRUE(cut.has_value());
    // Pieces begin at the second cut, behind the lead, and the loop checks that they follow each
    // other without a gap up to the last point.
    std::uint64_t at = section.rowCuts[1].offset;
    std::vector<std::uint64_t> sizes;
    for (const ByteRange& rows : cut->pieces) {
        EXPECT_EQ(rows.offset, at);
        at += rows.length;
        sizes.push_back(rows.length / kStatement);
    }
    EXPECT_EQ(at, section.rowCuts.back().offset);
    // Read from the back the sizes must not fall, which means that from the front they never grow:
    // the large pieces come first.
    EXPECT_TRUE(std::is_sorted(sizes.rbegin(), sizes.rend())) << testing::PrintToString(sizes);
    EXPECT_EQ(sizes.front(), 16u);
    EXPECT_LE(sizes.back(), 2u) << testing::PrintToString(sizes);
    // At least ten full pieces cover 160 of the 199 statements. Without this check, a division
    // into small pieces from early on would pass as well, at the price of many more pieces.
    EXPECT_GE(std::count(sizes.begin(), sizes.end(), 16u), 10) << testing::PrintToString(sizes);
}

// Changes table `a b`, or a setting for the whole file, and looks at whether the tables still have
// cut places. The dump has to stay recognised in each case: a table that does not qualify merely
// keeps its rows in one piece.
TEST(DumpLayout, RowsAreCutOnlyWhereNoSessionCanWaitForAnother) {
    // The end of the CREATE TABLE of `a b` up to the comment over its data. The same options may
    // stand under other tables, and the table name at the end ties the match to this one.
    constexpr std::string_view kOptions =
        ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;\n"
        "/*!40101 SET character_set_client = @saved_cs_client */;\n\n--\n"
        "-- Dumping data for table `a b`";
    // Puts the text in front of the first semicolon, which ends the table options, so that it
    // becomes one more option of the same statement.
    auto options = [&](std::string_view with) {
        std::string changed(kOptions);
        return changed.replace(changed.find(';'), 0, with);
    };
    // Ends with the closing parenthesis, so it matches a primary key that is the last line of its
    // table. That of `c` is followed by a comma and another key, and does not match.
    constexpr std::string_view kKey = "  PRIMARY KEY (`id`)\n)";
    auto keys = [](std::string_view with) { return std::string(with) + "\n)"; };
    // The defaults describe the common case, a change that stops the cutting of `a b` and leaves
    // `c` as it was. A row gives flags only where it differs from that.
    struct Case {
        std::string_view name;
        std::string from, to;
        bool aCut = false, cCut = true;
    };
    // The rows that may still be cut come first. Several of them hide words such as UNIQUE KEY or
    // PARTITION BY in a comment string, which must not count; the row with the engine in a comment
    // is the reverse, where the word InnoDB is there but the table is MyISAM. In the last row
    // autocommit is turned off at table `e`, which comes after both tables, so cut places already
    // found have to be given up again.
    const Case cases[] = {
        {"the fixture", "", "", true},
        {"a secondary key, a check, a comment naming keys and options the server shows", std::string(kKey),
         keys("  PRIMARY KEY (`id`) USING BTREE,\n  KEY `s` (`s`(10)),\n  CONSTRAINT `chk` CHECK (`id` > 0)"),
         true},
        {"", "`s` text DEFAULT NULL,", "`s` text DEFAULT NULL COMMENT 'UNIQUE KEY, PRIMARY KEY (s)',", true},
        {"", std::string(kOptions),
         options(" AUTO_INCREMENT=5 ROW_FORMAT=DYNAMIC COMMENT='PARTITION BY x' STATS_PERSISTENT=1"), true},
        {"a MyISAM table", std::string(kOptions), Replaced(std::string(kOptions), "InnoDB", "MyISAM")},
        {"the engine named only in a comment",
         "`s` text DEFAULT NULL,\n  PRIMARY KEY (`id`)\n) ENGINE=InnoDB",
         "`s` text DEFAULT NULL COMMENT ') ENGINE=InnoDB',\n  PRIMARY KEY (`id`)\n) ENGINE=MyISAM"},
        {"no primary key", ",\n  PRIMARY KEY (`id`)\n)", "\n)"},
        {"a secondary unique key", std::string(kKey),
         keys("  PRIMARY KEY (`id`),\n  UNIQUE KEY `s` (`s`(8))")},
        {"a unique column", "`s` text DEFAULT NULL,", "`s` varchar(8) DEFAULT NULL UNIQUE,"},
        {"a full text key", std::string(kKey), keys("  PRIMARY KEY (`id`),\n  FULLTEXT KEY `s` (`s`)")},
        {"a spatial key", std::string(kKey), keys("  PRIMARY KEY (`id`),\n  SPATIAL KEY `s` (`s`)")},
        {"a key without overlaps", std::string(kKey), keys("  PRIMARY KEY (`id`,`p` WITHOUT OVERLAPS)")},
        {"partitions", std::string(kOptions), options("\n PARTITION BY HASH (`id`)\nPARTITIONS 4")},
        {"system versioning", std::string(kOptions), options(" WITH SYSTEM VERSIONING")},
        {"an option not known", std::string(kOptions), options(" `PAGE_COMPRESSED`='ON'")},
        {"rows after the unlock", "UNLOCK TABLES;\n\n--\n-- Table structure for table `c`",
         "UNLOCK TABLES;\nINSERT INTO `a b` VALUES (30,'y');\n\n--\n-- Table structure for table `c`"},
        {"an INSERT on the line of another", "INSERT INTO `a b` VALUES (22,'x');",
         "INSERT INTO `a b` VALUES (21,'x'); INSERT INTO `a b` VALUES (22,'x');"},
        {"an INSERT that skips rows", "INSERT INTO `a b` VALUES (22,'x');",
         "INSERT IGNORE INTO `a b` VALUES (22,'x');"},
        {"an INSERT that replaces rows", "INSERT INTO `a b` VALUES (22,'x');",
         "REPLACE INTO `a b` VALUES (22,'x');"},
        // What holds for every table of the file.
        {"foreign key checks left on",
         "/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;\n", "", false,
         false},
        {"autocommit turned off for another table",
         "/*!40000 ALTER TABLE `e` DISABLE KEYS */;\n/*!40000 ALTER TABLE `e` ENABLE KEYS */;\nUNLOCK "
         "TABLES;\n",
         "/*!40000 ALTER TABLE `e` DISABLE KEYS */;\nset autocommit=0;\n/*!40000 ALTER TABLE `e` ENABLE KEYS "
         "*/;\nUNLOCK TABLES;\ncommit;\n",
         false, false},
    };
    // A row without a name belongs to the one above it and takes over its name for the messages.
    std::string_view previous;
    for (const Case& row : cases) {
        std::string_view name = row.name.empty() ? previous : row.name;
        previous = name;
        // The row without a `from` stands for the unchanged dump, and Replaced is not called for
        // it.
        std::string dump = row.from.empty() ? ManyInserts() : Replaced(ManyInserts(), row.from, row.to);
        DumpLayout layout = ScanDump(dump, 1);
        ASSERT_TRUE(layout.recognised) << name << ": " << layout.problem;
        // With its three INSERTs `a b` has 4 points and `c` with two has 3. A table that may not
        // be cut has none, not even the point at the end of its rows.
        EXPECT_EQ(Section(layout, "a b").rowCuts.size(), row.aCut ? 4u : 0u) << name;
        EXPECT_EQ(Section(layout, "c").rowCuts.size(), row.cCut ? 3u : 0u) << name;
    }
}

std::string Data(const std::string& name) {
    return test::ReadFile(TIDEWELL_JOBS_DATA "/" + name);
}

// Takes two offsets where substr takes an offset and a length; the byte at `to` is not included.
// `to` must not be smaller than `from`, because the unsigned difference would wrap to a huge
// length.
std::string_view Part(std::string_view dump, std::uint64_t from, std::uint64_t to) {
    return dump.substr(from, to - from);
}

// Dumps of one database with every kind of object, written by the dump program itself with its main layouts:
// a sequence (and a table whose default is its next value), system-versioned and partitioned tables,
// generated and invisible columns, a CHECK, FULLTEXT and SPATIAL keys, a foreign key, MyISAM, Aria and
// MEMORY tables, triggers made under NO_BACKSLASH_ESCAPES and ANSI_QUOTES (one of them hides statements in
// its strings and a "don't" in a comment), a package made under ORACLE, views on views, an event.
TEST(DumpLayout, EveryObjectKindOfTheDumpProgramIsCutIntoItsSections) {
    using K = DumpSection::Kind;
    struct Expected {
        K kind;
        std::string name;
        std::uint64_t rows;
    };
    // The order of the file: the sequence first, then the tables by name, then the views.
    // Positions 2 and 9, `child` and `t`, are used again below for the triggers.
    const std::vector<Expected> expected{
        {K::Sequence, "s1", 0}, {K::Table, "ar", 0}, {K::Table, "child", 3}, {K::Table, "ft", 0},
        {K::Table, "mem", 1},   {K::Table, "my", 1}, {K::Table, "p", 0},     {K::Table, "parent", 2},
        {K::Table, "sv", 1},    {K::Table, "t", 2},  {K::View, "v1", 0},     {K::View, "v2", 0}};
    // The files hold the same objects in different layouts, so one list of expected sections, row
    // counts included, has to fit all four.
    for (std::string file : {"object_kinds.sql", "object_kinds_databases.sql", "object_kinds_no_comments.sql",
                             "object_kinds_row_per_insert.sql"}) {
        std::string dump = Data(file);
        DumpLayout layout = ScanDump(dump);
        ASSERT_TRUE(layout.recognised) << file << ": " << layout.problem;
        ASSERT_EQ(layout.sections.size(), expected.size()) << file;
        // Twelve sections less the sequence and the two views leave 9 tables.
        EXPECT_EQ(layout.Tables(), 9u) << file;
        // The completion line is itself a comment, so a dump written without comments has none and
        // cannot show that it is whole.
        EXPECT_EQ(layout.completed, file != "object_kinds_no_comments.sql") << file;
        std::uint64_t at = layout.prologueLength;
        for (size_t i = 0; i < expected.size(); ++i) {
            const DumpSection& section = layout.sections[i];
            SCOPED_TRACE(file + ": " + section.name);
            EXPECT_EQ(section.kind, expected[i].kind);
            EXPECT_EQ(section.name, expected[i].name);
            EXPECT_EQ(section.rows, expected[i].rows);
            // The pieces follow each other without a gap; the structure comes before the data.
            EXPECT_EQ(section.offset, at);
            // These two stop the test on failure, as Part below subtracts the offsets and needs
            // them in this order.
            ASSERT_GE(section.dataOffset, section.offset);
            ASSERT_LE(section.dataOffset, section.offset + section.length);
            EXPECT_EQ(section.firstLine, 1 + std::count(dump.begin(), dump.begin() + section.offset, '\n'));
            EXPECT_EQ(section.dataFirstLine,
                      1 + std::count(dump.begin(), dump.begin() + section.dataOffset, '\n'));
            std::string_view structure = Part(dump, section.offset, section.dataOffset);
            std::string_view data = Part(dump, section.dataOffset, section.offset + section.length);
            // The statement that has to be in the structure part, by the kind of section. For a
            // view it is the placeholder, while the final definition is looked for in the
            // epilogue.
            std::string create = section.kind == K::Sequence ? "CREATE SEQUENCE `" + section.name + "`"
                                 : section.kind == K::Table  ? "CREATE TABLE `" + section.name + "`"
                                                             : "CREATE VIEW `" + section.name + "`";
            EXPECT_NE(structure.find(create), std::string_view::npos);
            EXPECT_EQ(data.find("CREATE TABLE"), std::string_view::npos);
            // A section without rows may have no INSERT at all, so there is nothing to look for in
            // its data.
            if (section.rows > 0) {
                EXPECT_NE(data.find("INSERT INTO `" + section.name + "`"), std::string_view::npos);
            }
            at += section.length;
        }
        EXPECT_EQ(layout.epilogueOffset, at);
        // The triggers stay with their table's data, the statements hidden in one of them too.
        const DumpSection& child = layout.sections[2];
        // The trigger's body contains text that looks like statements of its own, such as CREATE
        // USER. Finding it in the data of `child` shows that the body was kept together and did
        // not end the section early.
        std::string_view childData = Part(dump, child.dataOffset, child.offset + child.length);
        EXPECT_NE(childData.find("TRIGGER evil"), std::string_view::npos) << file;
        EXPECT_NE(childData.find("CREATE USER evil"), std::string_view::npos) << file;
        // Section 9 is `t`, the last table. The range runs on to the end of the last section, so
        // it takes in the two view placeholders as well.
        EXPECT_NE(Part(dump, layout.sections[9].dataOffset, at).find("TRIGGER tr2"), std::string_view::npos);
        std::string_view epilogue = std::string_view(dump).substr(layout.epilogueOffset);
        for (std::string_view part :
             {"EVENT `ev`", "PROCEDURE `pr`", "PACKAGE BODY \"pk\"", "VIEW `v2` AS select"})
            EXPECT_NE(epilogue.find(part), std::string::npos) << file << ": " << part;
        // Layouts with a sequence and with triggers have to survive the text form too, not just
        // the small one made up in the test of that form.
        std::optional<DumpLayout> back = ReadLayoutText(LayoutText(layout));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(LayoutText(*back), LayoutText(layout));
    }
    // --compact leaves out the prologue, and with it the sql_mode the file is read under.
    DumpLayout compact = ScanDump(Data("object_kinds_compact.sql"));
    // How quotes and backslashes are to be read depends on the sql_mode, so a dump that does not
    // set it is refused instead of being cut on a guess.
    EXPECT_FALSE(compact.recognised);
    EXPECT_NE(compact.problem.find("sql_mode"), std::string::npos) << compact.problem;
}

// Does for a dump with DELIMITER blocks and changes of sql_mode what the earlier test does for the
// simpler one. It compares the full layout text, and cuts at each seventh byte, which takes a
// seventh of the scans.
TEST(DumpLayout, EveryCutOfADumpWithTriggersGivesTheSameLayout) {
    std::string dump = Data("object_kinds.sql");
    std::string whole = LayoutText(ScanDump(dump));
    for (size_t cut = 0; cut <= dump.size(); cut += 7) {
        DumpScanner scanner;
        scanner.Feed(std::string_view(dump).substr(0, cut));
        scanner.Feed(std::string_view(dump).substr(cut));
        ASSERT_EQ(LayoutText(scanner.Finish()), whole) << "cut at " << cut;
    }
}

// A dump of named databases creates and selects its database itself. The layout lists the byte
// ranges of these statements, so that a restore into another database can skip them; the test
// leaves them out and scans what remains.
TEST(DumpLayout, TheOwnDatabaseStatementsOfADumpOfNamedDatabasesCanBeLeftOut) {
    std::string dump = Data("object_kinds_databases.sql");
    DumpLayout layout = ScanDump(dump);
    ASSERT_TRUE(layout.recognised) << layout.problem;
    EXPECT_EQ(layout.databases, std::vector<std::string>{"k"});
    EXPECT_EQ(layout.databaseProblem, "");
    ASSERT_EQ(layout.ownDatabaseStatements.size(), 3u);
    std::string without;
    // Copies what lies between the ranges, with `at` at the end of the last one skipped. This
    // needs the ranges in rising order and without overlap, since the length is an unsigned
    // difference.
    std::uint64_t at = 0;
    for (const ByteRange& range : layout.ownDatabaseStatements) {
        std::string_view text = std::string_view(dump).substr(range.offset, range.length);
        EXPECT_TRUE(text.find("CREATE DATABASE /*!32312 IF NOT EXISTS*/ `k`") != std::string_view::npos ||
                    text.find("USE `k`") != std::string_view::npos)
            << text;
        EXPECT_EQ(range.firstLine, 1 + std::count(dump.begin(), dump.begin() + range.offset, '\n'));
        // A range reports the line ends inside it, which is what a reader that skips the range has
        // to add to keep its line numbers right.
        EXPECT_EQ(range.lines, static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')));
        without += dump.substr(at, range.offset - at);
        at = range.offset + range.length;
    }
    without += dump.substr(at);
    // What is left names no database and is cut as the dump without --databases.
    DumpLayout rest = ScanDump(without);
    // The shortened text still has to be a dump that the scan knows, with as many sections as
    // before: taking the ranges out must not damage the comments or statements around them.
    EXPECT_TRUE(rest.recognised) << rest.problem;
    EXPECT_TRUE(rest.databases.empty());
    EXPECT_EQ(rest.sections.size(), layout.sections.size());
    EXPECT_TRUE(ScanDump(Data("object_kinds.sql")).databases.empty());
}

// Names databases in ways that cannot simply be skipped: a second one, a statement after the head
// of the file, or a command of the client instead of an SQL statement. Even a repeated USE of the
// same database counts when it stands among the tables.
TEST(DumpLayout, ADatabaseThatCannotBeLeftOutIsAProblem) {
    std::string named = Data("object_kinds_databases.sql");
    std::string plain = Data("object_kinds.sql");
    // The start of the section comment of `t`, which both files contain. Most rows put their
    // statement directly in front of it, in the middle of the tables.
    std::string table = "--\n-- Table structure for table `t`\n";
    struct Row {
        std::string name;
        std::string text;
        std::vector<std::string> databases;
        std::string problem;
    };
    const Row rows[] = {
        {"a second database",
         Replaced(named, "--\n-- Current Database: `k`\n--\n\nUSE `k`;\n\n--\n-- Final",
                  "--\n-- Current Database: `other`\n--\n\nUSE `other`;\n\n--\n-- Final"),
         {"k", "other"},
         "more than one database"},
        {"a USE between the tables", Replaced(named, table, "USE `k`;\n" + table), {"k"}, "after the head"},
        {"a USE in a plain dump", Replaced(plain, table, "USE k;\n" + table), {"k"}, "after the head"},
        {"the client's use command", Replaced(plain, table, "\\u other\n" + table), {"other"}, "use"},
        {"the client's connect command",
         Replaced(plain, table, "connect other\n" + table),
         {"other"},
         "connect"},
        {"a database made anew",
         Replaced(plain, table, "CREATE OR REPLACE SCHEMA other;\n" + table),
         {"other"},
         "after the head"},
        {"a dropped database",
         Replaced(plain, table, "DROP DATABASE IF EXISTS `other`;\n" + table),
         {"other"},
         "after the head"},
        {"a changed database",
         Replaced(plain, table, "/*!50003 ALTER DATABASE `k` CHARACTER SET latin1 */;\n" + table),
         {"k"},
         "changes the database"},
    };
    for (const Row& row : rows) {
        DumpLayout layout = ScanDump(row.text);
        // Names are listed in the order in which they appear, each once, and without the quotes
        // they may have in the file.
        EXPECT_EQ(layout.databases, row.databases) << row.name;
        EXPECT_NE(layout.databaseProblem.find(row.problem), std::string::npos)
            << row.name << ": " << layout.databaseProblem;
        // When there is a problem no ranges are given at all, so a caller cannot skip some of the
        // statements and run the others against the wrong database.
        EXPECT_TRUE(layout.ownDatabaseStatements.empty()) << row.name;
    }
}

// Runs the whole check of a backup file on a dump that the scan does not recognise. The report
// still has to count its rows and find its last line.
TEST(DumpLayout, VerifyAgreesWithTheClientOnCommentsAndCountsRowsWhereTheyAre) {
    test::TempFolder folder;
    std::string dump = Fixture();
    // A trigger whose comment holds an apostrophe: the client strips the comment and reads on.
    dump = Replaced(dump, "BEGIN SET NEW.id = NEW.id + 1;",
                    "BEGIN\n-- it's a comment\nSET NEW.id = NEW.id + 1;");
    // Rows of a table that has no section of its own.
    dump = Replaced(dump, "UNLOCK TABLES;\n", "UNLOCK TABLES;\nINSERT INTO `elsewhere` VALUES (1),(2);\n");
    std::string file = folder / "b.mysql";
    test::WriteFile(file, dump);
    // The check reads a small text file beside the dump, with the same name and ".info" added, so
    // the test writes one with the character set and collation.
    test::WriteFile(file + ".info", SidecarText("utf8mb4", "utf8mb4_general_ci"));
    BackupReport report = VerifyBackup(file);
    std::string text = ReportText(report);
    EXPECT_NE(text.find("Completion line: present"), std::string::npos) << text;
    EXPECT_NE(text.find("rows of tables without a section: 2"), std::string::npos) << text;
    // The sum is 4 rows of `a b`, 3 of `c` and the 2 of `elsewhere`, which have no section but
    // still count.
    EXPECT_NE(text.find("Total: 9 rows"), std::string::npos) << text;
    EXPECT_FALSE(report.layout.recognised);
    EXPECT_NE(report.layout.problem.find("`elsewhere`"), std::string::npos) << report.layout.problem;
    // A backup can be whole without a layout that is recognised: the first is about the file being
    // complete, the second about whether it can be cut into sections.
    EXPECT_TRUE(report.Whole());
}

// A NUL byte and the command quit both make the client stop, but size and lines have to cover the
// file to its end. The first input is 10 + 3 + 10 = 23 bytes, and its length is given because of
// the NUL inside it.
TEST(DumpLayout, WhereTheClientStopsReadingTheFileIsStillMeasuredWhole) {
    for (std::string input :
         {std::string("select 1;\n\0;\nselect 2;\n", 23), std::string("select 1;\nquit\nselect 2;\n")}) {
        // Pieces of 1 and 4 bytes split the word quit and the line with the NUL over several
        // feeds; 100 is longer than either input and gives it in one.
        for (size_t piece : {1, 4, 100}) {
            DumpScanner scanner;
            for (size_t at = 0; at < input.size(); at += piece)
                scanner.Feed(std::string_view(input).substr(at, piece));
            DumpLayout layout = scanner.Finish();
            EXPECT_EQ(layout.size, input.size());
            // Three line ends give 4, because the empty line after the last line end is counted
            // too.
            EXPECT_EQ(layout.lines, 4u);
            EXPECT_FALSE(layout.recognised);
        }
    }
}

// The scan in parts on several threads stands in for one read of the file: it must give the same layout on
// every file, whatever cuts it into parts. Among them, parts that begin where the whole file's reader is not
// at rest, or under another delimiter or quoting, or that read a variable set before them, or stop the
// client.
TEST(DumpLayout, ReadingInPartsOnThreadsGivesTheLayoutOfOneRead) {
    std::string base = Data("object_kinds.sql");
    // Adding 1 steps over the line end to the statement itself. If nothing is found, npos + 1
    // wraps to 0, which is why the check below compares with 0.
    size_t insert = base.find("\nINSERT INTO `") + 1;
    ASSERT_NE(insert, 0u);
    std::string row = base.substr(insert, base.find(";\n", insert) + 2 - insert); // the whole statement
    // Extra lines after the first INSERT of the file, before the rest of its table's data.
    auto after = [&](std::string extra) {
        // Works on a copy, so each input starts from the unchanged dump. The extra lines go behind
        // the first INSERT, in the middle of a table's data, with all later sections still to
        // come.
        std::string dump = base;
        dump.insert(insert + row.size(), extra);
        return dump;
    };
    // Sixty copies of the statement give enough text for small parts to begin and end well inside
    // it.
    std::string many;
    for (int i = 0; i < 60; ++i)
        many += row;
    // Strings that the client reads differently under the two quotings: a part read under the wrong one
    // loses the sections after it.
    const std::string backslashed = "INSERT INTO `x` VALUES ('a\\');\n";
    // Under ANSI_QUOTES this is a quoted name in which the backslash is an ordinary character, so
    // it ends at the second quote. Otherwise the backslash escapes that quote and the string runs
    // on into the following lines.
    const std::string doubleQuoted = "INSERT INTO `x` VALUES (\"a\\\");\n";
    // In many of the inputs the special text stands between two runs of plain INSERTs, so that
    // parts begin before it, in it and after it. What a part after it may assume depends on text
    // that another part reads, which is where reading in parts could differ from one read.
    std::vector<std::pair<std::string, std::string>> inputs{
        {"many inserts", after(many)},
        {"a string over lines",
         after("INSERT INTO `x` VALUES (1,'a;\nINSERT INTO `x` VALUES (2);\nb');\n" + many)},
        {"a comment over lines", after("/* a;\nINSERT INTO `x` VALUES (1);\n */ SELECT 1;\n" + many)},
        {"another delimiter", after("DELIMITER ;;\nSELECT 1;\n" + many + "SELECT 2;;\nDELIMITER ;\n" + many)},
        {"no backslash escapes",
         after("SET @m := @@sql_mode;\nSET sql_mode = 'NO_BACKSLASH_ESCAPES';\n" + many + backslashed + many +
               "SET sql_mode = @m;\n" + many + backslashed + many)},
        {"ansi quotes", after("SET sql_mode = 'ANSI';\n" + many + doubleQuoted + many +
                              "SET sql_mode = 'NO_AUTO_VALUE_ON_ZERO';\n" + many)},
        {"a variable set before",
         after("SET @q = 'ANSI_QUOTES';\n" + many + "SET sql_mode = @q;\n" + many + doubleQuoted + many)},
        {"a NUL byte", after(many + std::string("INSERT INTO `x` VALUES ('\0');\n", 31) + many)},
        {"quit", after(many + "quit\n" + many)},
        {"another database", after(many + "USE `other`;\n" + many)},
        {"a backslash command", after(many + "INSERT INTO `x` VALUES (1)\\g\n" + many)},
        {"cut inside a string", after(many).substr(0, insert + many.size() / 2 + 40)},
        {"no last line end", base.substr(0, base.size() - 1)},
    };
    // The data files are added unchanged, so that real layouts are read in parts as well.
    for (std::string name :
         {"object_kinds_compact.sql", "object_kinds_databases.sql", "object_kinds_no_comments.sql",
          "object_kinds_row_per_insert.sql", "one_database.sql"})
        inputs.emplace_back(name, Data(name));
    for (const auto& [name, dump] : inputs) {
        // One read of the text in a single thread is the standard that each combination of threads
        // and part size below is compared with.
        std::string whole = LayoutText(ScanDump(dump));
        for (int threads : {2, 5}) {
            for (std::uint64_t partBytes : {1, 13, 200, 4096}) {
                DumpScanner scanner;
                DumpScanner::PartsRead parts;
                parts.size = dump.size();
                parts.threads = threads;
                parts.partBytes = partBytes;
                // Small reads, so that the search for a part's start crosses its windows too.
                parts.read = [&](std::uint64_t offset, std::span<char> into) -> long {
                    // Gives at most 1000 bytes a call, and less at the end of the dump, so the
                    // scanner has to accept short reads and ask again. The callback writes to
                    // nothing but the given buffer, so calls from different threads do not disturb
                    // each other.
                    size_t n = std::min<size_t>({into.size(), 1000, dump.size() - offset});
                    std::copy_n(dump.data() + offset, n, into.data());
                    return static_cast<long>(n);
                };
                std::uint64_t progressed = 0;
                // Progress has to rise with each call, never repeating or falling back, although
                // parts may be finished in another order. The variable is a plain one, so the
                // calls must not overlap.
                parts.progressed = [&](std::uint64_t at) {
                    EXPECT_GT(at, progressed) << name;
                    progressed = at;
                };
                DumpScanner::PartsFed fed = scanner.FeedParts(parts);
                ASSERT_FALSE(fed.readFailed);
                // Finish is called as after ordinary feeding. The message names the input, the
                // threads and the part size, which is what is needed to repeat a failure.
                ASSERT_EQ(LayoutText(scanner.Finish()), whole)
                    << name << ", " << threads << " threads, parts of " << partBytes;
                // The last report has to be the full size even for the inputs where the client
                // stops early, or a progress display would never reach its end.
                EXPECT_EQ(progressed, dump.size()) << name;
                // Else every part would have been read in line, and nothing shown.
                if (name == "many inserts" && partBytes < 200) {
                    // Checked for parts of 1 and 13 bytes on the one plain input. Equal layouts
                    // alone would not show whether the results of the threads were used at all.
                    EXPECT_GT(fed.taken, 50u) << fed.parts;
                }
            }
        }
    }
}

// A file that ends earlier than its size said ends there, as one read of it would; a read that fails fails.
TEST(DumpLayout, ReadingInPartsEndsWhereTheFileEndsAndFailsWhereAReadFails) {
    std::string dump = Data("object_kinds.sql");
    // The three values make the first read fail, make reads fail once they reach past byte 5000,
    // and let all reads succeed. The middle one needs a dump longer than 5000 bytes, or it would
    // be treated as a success below.
    for (std::uint64_t failAt : {std::uint64_t{0}, std::uint64_t{5000}, std::uint64_t{1} << 40}) {
        DumpScanner scanner;
        DumpScanner::PartsRead parts;
        parts.size = dump.size() + 300; // the file was cut after its size was taken
        parts.threads = 3;
        parts.partBytes = 64;
        parts.read = [&](std::uint64_t offset, std::span<char> into) -> long {
            // Fails a read that would reach past the limit even if it starts before it, so a
            // failure can come in any thread, and in a part far ahead of the one in order.
            if (offset + into.size() > failAt)
                return -1;
            // At or past the real end the callback gives 0 bytes, as a read at the end of a file
            // does. Testing the offset first also keeps the unsigned subtraction from wrapping for
            // the 300 bytes that do not exist.
            size_t n = offset >= dump.size() ? 0 : std::min<size_t>(into.size(), dump.size() - offset);
            std::copy_n(dump.data() + offset, n, into.data());
            return static_cast<long>(n);
        };
        DumpScanner::PartsFed fed = scanner.FeedParts(parts);
        if (failAt < dump.size()) {
            // After a failed read the flag is all that is checked: the scanner has not seen the
            // whole file, and no layout is asked of it.
            EXPECT_TRUE(fed.readFailed) << failAt;
        } else {
            EXPECT_FALSE(fed.readFailed);
            // The layout text includes the size, so equality also shows that the real length was
            // taken and not the one announced in parts.size.
            EXPECT_EQ(LayoutText(scanner.Finish()), LayoutText(ScanDump(dump)));
        }
    }
}

} // namespace
} // namespace tidewell
