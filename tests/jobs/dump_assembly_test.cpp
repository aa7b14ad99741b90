#include "dump_assembly.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

// Each program's output as text, its parts found by the texts they hold.
struct Output {
    std::string text;
    std::vector<SharePart> parts;
    void Add(SharePart::Kind kind, const std::string& bytes, const std::string& table = {}) {
        SharePart part;
        part.kind = kind;
        part.bytes = {text.size(), bytes.size()};
        part.table = table;
        text += bytes;
        parts.push_back(part);
    }
    // A section of a split table's first range: structure, WHERE comment, rows, end of data and triggers.
    void First(const std::string& table, const std::string& rows) {
        std::string head = "CREATE " + table + ";LOCK " + table + ";", where = "-- WHERE: k < 9\n";
        std::string end = "UNLOCK " + table + ";TRIGGER " + table + ";";
        Add(SharePart::Kind::Section, head + where + rows + end, table);
        SharePart& part = parts.back();
        part.data = true;
        part.where = ShareBytes{part.bytes.offset + head.size(), where.size()};
        part.rowsEnd = part.bytes.offset + head.size() + where.size() + rows.size();
    }
    void Later(const std::string& table, const std::string& rows) {
        Add(SharePart::Kind::Section, rows, table);
        parts.back().data = true;
    }
};

// What the pieces handed in give, one after another; spools are told apart by their descriptors 0, 1, 2.
struct Assembled {
    const std::vector<Output>* outputs;
    std::string text;
    int groups = 0;
    void operator()(const std::vector<Piece>& pieces) {
        ++groups;
        for (const Piece& piece : pieces)
            text += (*outputs)[static_cast<std::size_t>(piece.fd)].text.substr(piece.offset, piece.length);
    }
};

TEST(DumpAssembly, OpensASplitTablesSectionThatTheLastProgramCompletesAndGivesTheDumpOfTheWholeSections) {
    // Share 0: a whole table and the database's objects; shares 1 and 2: two ranges of t and u, cut together.
    std::vector<DumpShare> shares(3);
    shares[0].tables = {"w"};
    shares[0].databaseObjects = true;
    for (int r = 0; r < 2; ++r) {
        DumpShare& range = shares[static_cast<std::size_t>(r + 1)];
        range.rangeTables = {"t", "u"};
        range.rangeIndex = r;
        range.rangeCount = 2;
    }
    std::vector<Output> outputs(3);
    outputs[0].Add(SharePart::Kind::Prologue, "SET a;");
    outputs[0].Add(SharePart::Kind::Section, "CREATE w;INSERT w;", "w");
    outputs[0].Add(SharePart::Kind::Tail, "VIEWS;-- Dump completed\n");
    outputs[1].Add(SharePart::Kind::Prologue, "SET b;");
    outputs[1].First("t", "INSERT t 1;");
    outputs[1].First("u", "INSERT u 1;");
    outputs[1].Add(SharePart::Kind::Tail, "-- Dump completed\n");
    outputs[2].Add(SharePart::Kind::Prologue, "SET c;");
    outputs[2].Later("t", "INSERT t 2;");
    outputs[2].Later("u", "INSERT u 2;");
    outputs[2].Add(SharePart::Kind::Tail, "-- Dump completed\n");
    const std::string whole = "SET a;CREATE w;INSERT w;"
                              "CREATE t;LOCK t;INSERT t 1;INSERT t 2;UNLOCK t;TRIGGER t;"
                              "CREATE u;LOCK u;INSERT u 1;INSERT u 2;UNLOCK u;TRIGGER u;"
                              "VIEWS;-- Dump completed\n";

    // Each step: a share's part (by its index in that share's output), or with part -1 the share's end.
    struct Step {
        std::size_t share;
        int part;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // Handed in before share 2 gives t's rows: the prologue and w, and t's opening when it opens early.
        int groupsBeforeLastRows;
    } cases[] = {
        {"every part before any end",
         {{0, 0},
          {0, 1},
          {1, 0},
          {1, 1},
          {2, 0},
          {2, 1},
          {1, 2},
          {2, 2},
          {0, 2},
          {1, 3},
          {2, 3},
          {0, -1},
          {1, -1},
          {2, -1}},
         2},
        {"the last program owes both tables",
         {{0, 0},
          {1, 0},
          {1, 1},
          {0, 1},
          {1, 2},
          {1, 3},
          {0, 2},
          {1, -1},
          {0, -1},
          {2, 0},
          {2, 1},
          {2, 2},
          {2, 3},
          {2, -1}},
         3},
        {"its parts come in another order than the first range's",
         {{0, 0},
          {1, 0},
          {1, 1},
          {1, 2},
          {0, 1},
          {0, 2},
          {1, 3},
          {0, -1},
          {1, -1},
          {2, 0},
          {2, 2},
          {2, 1},
          {2, 3},
          {2, -1}},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Assembled assembled{&outputs, {}, 0};
        DumpAssembly assembly(shares, [&](std::vector<Piece> pieces) { assembled(pieces); });
        int before = -1;
        for (const Step& step : c.steps) {
            if (step.part < 0) {
                assembly.Ended(step.share);
                continue;
            }
            const SharePart& part = outputs[step.share].parts[static_cast<std::size_t>(step.part)];
            if (step.share == 2 && part.table == "t")
                before = assembled.groups;
            EXPECT_EQ(assembly.Part(step.share, static_cast<int>(step.share), part), "");
        }
        EXPECT_EQ(assembly.Finish(), "");
        EXPECT_EQ(assembled.text, whole);
        EXPECT_EQ(before, c.groupsBeforeLastRows);
    }

    // A range that ends without giving its rows of a table the first range gave.
    Assembled assembled{&outputs, {}, 0};
    DumpAssembly assembly(shares, [&](std::vector<Piece> pieces) { assembled(pieces); });
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(assembly.Part(0, 0, outputs[0].parts[i]), "");
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(assembly.Part(1, 1, outputs[1].parts[i]), "");
    assembly.Ended(0);
    assembly.Ended(1);
    EXPECT_EQ(assembly.Part(2, 2, outputs[2].parts[1]), "");
    assembly.Ended(2);
    EXPECT_EQ(assembly.Finish(), "a range of the key did not give every table's rows");
}

} // namespace
} // namespace tidewell
