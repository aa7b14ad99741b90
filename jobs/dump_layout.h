#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// One sequence, one table's part of a dump (its structure, data and triggers) or one view's placeholder, as
// byte ranges of the uncompressed dump.
struct DumpSection {
    enum class Kind { Sequence, Table, View }; // View: the view's placeholder
    Kind kind = Kind::Table;
    std::string name;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint64_t firstLine = 1; // the line number of the section's first byte
    // [offset, dataOffset): the structure (the DROP/CREATE and the session settings around them);
    // [dataOffset, offset + length): the data and the table's triggers, starting at line dataFirstLine.
    // dataOffset == offset + length when nothing follows the structure.
    std::uint64_t dataOffset = 0;
    std::uint64_t dataFirstLine = 1;
    std::uint64_t rows = 0; // rows of its INSERT statements
};

// Bytes of the uncompressed dump: lines counts the line ends inside them.
struct ByteRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint64_t firstLine = 1;
    std::uint64_t lines = 0;
};

// How a dump file is laid out: the prologue [0, prologueLength), the sections in file order, the epilogue
// [epilogueOffset, size). Only a recognised layout may be cut at its section boundaries; problem says why
// another one was not.
struct DumpLayout {
    bool recognised = false;
    std::string problem;
    std::uint64_t size = 0;
    std::uint64_t lines = 0;
    std::uint64_t prologueLength = 0;
    std::uint64_t epilogueOffset = 0;
    std::uint64_t epilogueFirstLine = 1;
    std::vector<DumpSection> sections;
    // The last line that is not empty is the dump program's completion line ("-- Dump completed ...").
    bool completed = false;
    // Every database the file creates, drops or selects, in order of first mention.
    std::vector<std::string> databases;
    // When the file names exactly one database, only at its head (before the first section) and only by
    // CREATE DATABASE / DROP DATABASE / USE statements (with their "-- Current Database:" comment): the byte
    // ranges of those statements, to be left out when the file is restored into another name. Else empty.
    std::vector<ByteRange> ownDatabaseStatements;
    // Not empty when the file switches databases in a way that cannot be followed or left out (a second
    // database, a USE after the head, a connect command, ...): such a file must not be restored at all.
    std::string databaseProblem;

    std::size_t Tables() const; // sections of kind Table (not views, not sequences)
};

// The layout as text, for the job folder, and back (none when the text is not a layout). One scan's result is
// read by the progress and the summary instead of scanning again.
std::string LayoutText(const DumpLayout& layout);
std::optional<DumpLayout> ReadLayoutText(std::string_view text);

// Reads a dump as the command-line client would, statement by statement, and finds where its sections start.
// A boundary is taken only at a line the dump program writes between two statements: outside every string,
// quoted name and comment, with no statement begun and the standard delimiter in force. Anything else that
// does not look like one database's dump (no section comments, a second database, a table after the
// routines, a file that ends inside a statement) leaves the layout not recognised. Fed in pieces of any size.
class DumpScanner {
public:
    DumpScanner();
    void Feed(std::string_view bytes);
    // The sections begun so far (the last one's length is not known yet), for a reader that wants them while
    // the scan goes on.
    const std::vector<DumpSection>& SectionsSoFar() const { return layout_.sections; }
    DumpLayout Finish();

private:
    enum class State : std::uint8_t {
        Normal,
        Dash,      // one '-' seen
        DashDash,  // "--" seen: a comment when a blank or a line end follows
        Slash,     // '/' seen
        SlashStar, // "/*" seen: a conditional comment when '!' (or "M!") follows
        SlashStarM,
        CondStar, // '*' inside a conditional comment
        SingleQuote,
        SingleEscape,
        DoubleQuote,
        DoubleEscape,
        Backtick,
        LineComment,
        BlockComment,
        BlockStar,
    };

    void Step(char c);
    void Code(char c);
    void Content();
    void EndStatement();
    void LineEnded();
    bool BetweenStatements() const;
    void CapturedLine(std::string_view line, bool ended);
    void Header(std::string_view line, std::uint64_t lineOffset);
    void StartSection(DumpSection::Kind kind, std::string name, std::uint64_t at);
    void CloseSection(std::uint64_t at);
    void StartEpilogue(std::uint64_t at, std::uint64_t line);
    void Fail(std::string problem);

    enum class Phase { Prologue, Sections, Epilogue };

    DumpLayout layout_;
    Phase phase_ = Phase::Prologue;
    State state_ = State::Normal;
    bool conditional_ = false;
    bool pending_ = false; // a statement has begun and its delimiter has not come yet
    std::string delimiter_ = ";";
    size_t delimiterMatched_ = 0;
    std::uint64_t offset_ = 0;
    std::uint64_t line_ = 1;

    // The line being read at a point between statements, held back until its end decides whether it is a
    // client command (DELIMITER), a section comment or SQL.
    bool capturing_ = true;
    std::string captured_;
    std::uint64_t capturedOffset_ = 0;
    bool previousWasDashes_ = false;
    std::uint64_t previousOffset_ = 0;
    std::uint64_t previousLine_ = 1;

    // The statement's head up to its first parenthesis, to tell an INSERT and its row groups.
    bool headOpen_ = false;
    std::string head_;
    bool insert_ = false;
    int depth_ = 0;
    std::uint64_t groups_ = 0;
    bool dataSeen_ = false;
    bool dumpComment_ = false; // the dump program's first comment, which --skip-comments leaves out
};

// Scans a whole dump held in memory.
DumpLayout ScanDump(std::string_view dump);

} // namespace tidewell
