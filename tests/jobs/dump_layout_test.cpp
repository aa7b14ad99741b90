#include "dump_layout.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

// A real dump of one database: tables with odd names and tricky strings, a foreign key, a trigger, a MyISAM
// table, two views (one on the other), an event, a function and a procedure.
std::string Fixture() {
    return test::ReadFile(TIDEWELL_JOBS_DATA "/one_database.sql");
}

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

std::string Described(const DumpLayout& layout) {
    std::string text = layout.recognised ? "recognised" : "not recognised: " + layout.problem;
    for (const DumpSection& s : layout.sections)
        text += "\n" + std::string(s.kind == DumpSection::Kind::Table ? "table " : "view ") + s.name + " @" +
                std::to_string(s.offset) + "+" + std::to_string(s.length) + " line " +
                std::to_string(s.firstLine) + " rows " + std::to_string(s.rows);
    return text;
}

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
    const std::vector<Expected> expected{
        {DumpSection::Kind::Table, "a b", 4}, {DumpSection::Kind::Table, "c", 3},
        {DumpSection::Kind::Table, "e", 0},   {DumpSection::Kind::Table, "m", 0},
        {DumpSection::Kind::View, "v1", 0},   {DumpSection::Kind::View, "v2", 0}};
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
    EXPECT_EQ(layout.epilogueOffset, at);
    EXPECT_TRUE(std::string_view(dump).substr(at).starts_with("--\n-- Dumping events for database 'd1'"));
    // The trigger stays with its table; the routines and the final views are in the epilogue.
    EXPECT_NE(std::string_view(dump)
                  .substr(layout.sections[1].offset, layout.sections[1].length)
                  .find("TRIGGER t1"),
              std::string::npos);
    std::string_view epilogue = std::string_view(dump).substr(layout.epilogueOffset);
    for (std::string_view part : {"PROCEDURE `p`", "FUNCTION `f`", "EVENT `ev`", "VIEW `v2` AS select"})
        EXPECT_NE(epilogue.find(part), std::string::npos) << part;
}

TEST(DumpLayout, EveryCutOfTheInputGivesTheSameLayout) {
    std::string dump = Fixture();
    std::string whole = Described(ScanDump(dump));
    for (size_t cut = 0; cut <= dump.size(); ++cut) {
        DumpScanner scanner;
        scanner.Feed(std::string_view(dump).substr(0, cut));
        scanner.Feed(std::string_view(dump).substr(cut));
        ASSERT_EQ(Described(scanner.Finish()), whole) << "cut at " << cut;
    }
    DumpScanner bytewise;
    for (char c : dump)
        bytewise.Feed(std::string_view(&c, 1));
    EXPECT_EQ(Described(bytewise.Finish()), whole);
}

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
    for (size_t start = 0; start < dump.size();) {
        size_t end = dump.find('\n', start);
        std::string_view line = std::string_view(dump).substr(start, end - start + 1);
        if (!line.starts_with("--"))
            stripped += line;
        start = end + 1;
    }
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
    for (const Row& row : rows) {
        DumpLayout layout = ScanDump(row.text);
        EXPECT_FALSE(layout.recognised) << row.name;
        EXPECT_NE(layout.problem.find(row.problem), std::string::npos) << row.name << ": " << layout.problem;
    }
    EXPECT_EQ(ScanDump(rows[7].text).databases, std::vector<std::string>{"other"});

    // Without its comments the dump is still known by its statements alone.
    DumpLayout plain = ScanDump(stripped);
    ASSERT_TRUE(plain.recognised) << plain.problem;
    DumpLayout commented = ScanDump(dump);
    ASSERT_EQ(plain.sections.size(), commented.sections.size());
    for (size_t i = 0; i < plain.sections.size(); ++i) {
        EXPECT_EQ(plain.sections[i].name, commented.sections[i].name);
        EXPECT_EQ(plain.sections[i].kind, commented.sections[i].kind);
        EXPECT_EQ(plain.sections[i].rows, commented.sections[i].rows);
    }
}

TEST(DumpLayout, ASectionCommentOnlyCountsBetweenStatements) {
    std::string dump = Fixture();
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
    for (const Row& row : rows) {
        DumpLayout layout = ScanDump(row.text);
        ASSERT_TRUE(layout.recognised) << row.name << ": " << layout.problem;
        EXPECT_EQ(layout.sections.size(), 6u) << row.name << Described(layout);
        for (const DumpSection& section : layout.sections)
            EXPECT_NE(section.name, "fake") << row.name;
        EXPECT_EQ(layout.sections[0].rows, 4u) << row.name;
    }
}

TEST(DumpLayout, CountsTheRowsOfEveryInsertForm) {
    std::string dump = Fixture();
    std::string data = "INSERT INTO `c` VALUES\n(1,1),\n(6,2),\n(7,3);";
    struct Row {
        std::string name;
        std::string insert;
        std::uint64_t rows;
    };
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

TEST(DumpLayout, ADumpWithoutRoutinesEndsAtItsClosingSettings) {
    std::string dump = Fixture();
    size_t events = dump.find("--\n-- Dumping events");
    size_t closing = dump.find("/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;");
    // Without views, events and routines: the tables, then the closing settings.
    size_t views = dump.find("--\n-- Temporary table structure for view `v1`");
    std::string plain = dump.substr(0, views) + dump.substr(closing);
    DumpLayout layout = ScanDump(plain);
    ASSERT_TRUE(layout.recognised) << layout.problem;
    EXPECT_EQ(layout.sections.size(), 4u);
    EXPECT_EQ(layout.epilogueOffset, views);
    EXPECT_TRUE(layout.completed);
    EXPECT_GT(closing, events);

    // A database without tables: the prologue runs into the epilogue.
    std::string empty = dump.substr(0, dump.find("--\n-- Table structure")) + dump.substr(events);
    DumpLayout none = ScanDump(empty);
    EXPECT_TRUE(none.recognised) << none.problem;
    EXPECT_TRUE(none.sections.empty());
    EXPECT_EQ(none.prologueLength, none.epilogueOffset);

    // Without the completion line the layout still stands, but the dump is not whole.
    std::string cut = dump.substr(0, dump.rfind("-- Dump completed"));
    EXPECT_FALSE(ScanDump(cut).completed);
}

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
    EXPECT_EQ(LayoutText(*back), text);
    EXPECT_EQ(back->sections.front().name, layout.sections.front().name);
    EXPECT_EQ(back->problem, layout.problem);
    EXPECT_EQ(back->Tables(), layout.Tables());
    EXPECT_EQ(back->ownDatabaseStatements.front().lines, 2u);

    // Every cut of the text, and a text with a changed or unknown field, is no layout.
    for (size_t cut = 0; cut < text.size(); ++cut)
        EXPECT_FALSE(ReadLayoutText(std::string_view(text).substr(0, cut)).has_value()) << cut;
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

} // namespace
} // namespace tidewell
