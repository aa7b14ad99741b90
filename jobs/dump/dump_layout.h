#pragma once

#include "client_reader.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// A line start in the uncompressed dump.
struct LinePoint {
    std::uint64_t offset = 0;
    std::uint64_t line = 1;
    bool operator==(const LinePoint&) const = default;
};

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
    // Where the rows of the data part may be cut among clients, for a table into which several sessions may
    // insert its rows at once without waiting for each other (see TakesRowsFromManySessions in the scanner)
    // in a dump whose prologue turns foreign key checks off and that never turns autocommit off, and whose
    // data part holds, as the dump program writes it, only its lock and key statements, then plain INSERT
    // statements, each beginning a line, then the rest (keys, unlock, triggers). rowCuts.front() is the
    // first INSERT's line start, rowCuts[1] the second one's (the first statement goes alone, while the table
    // is empty: two sessions inserting into an empty InnoDB table under the dump's settings each take its
    // table lock, and deadlock), rowCuts.back() the line start after the last one; between them INSERT line
    // starts at least the scanner's spacing apart. Empty when the rows must go whole.
    std::vector<LinePoint> rowCuts;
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
    // Rows of INSERT statements for a table that has no section.
    std::uint64_t rowsOutsideSections = 0;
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
    // Databases named in front of a trigger or of its table (`CREATE TRIGGER db.t ...`, which the dump
    // program copies as it was typed): the trigger lands there whatever database the file is restored into.
    std::vector<std::string> qualifyingDatabases;

    std::size_t Tables() const; // sections of kind Table (not views, not sequences)
};

// A comment line of the dump program between statements: what it announces, and the object it names.
struct DumpComment {
    enum class Kind {
        Plain,
        Header,
        Sequence,
        Table,
        View,
        Data,
        Epilogue,
        Database,
        Completed,
        Unknown
    } kind;
    std::string name;
};
DumpComment ReadDumpComment(std::string_view line);

// The layout as text, for the job folder, and back (none when the text is not a layout). One scan's result is
// read by the progress and the summary instead of scanning again.
std::string LayoutText(const DumpLayout& layout);
std::optional<DumpLayout> ReadLayoutText(std::string_view text);

// Reads a dump as the command-line client reads it (see ClientReader) and finds its sections by what the dump
// program writes: the prologue holds only its session statements (and, for a dump of named databases, that
// database's CREATE DATABASE and USE); a section holds only the statements of its kind: a sequence's, a
// table's structure then its data and triggers, a view's placeholder; the epilogue the events, routines,
// final views and closing settings. A boundary lies at a line's start where the client holds nothing, under
// the standard delimiter and the prologue's sql_mode. Anything else leaves the layout not recognised, and
// problem says why. Fed in pieces of any size.
class DumpScanner : private ClientEvents {
public:
    // Places where a table's rows may be cut lie at least cutSpacing bytes apart.
    static constexpr std::uint64_t kCutSpacing = 256 * 1024;
    explicit DumpScanner(std::uint64_t cutSpacing = kCutSpacing);
    DumpScanner(const DumpScanner&) = delete;
    DumpScanner& operator=(const DumpScanner&) = delete;
    ~DumpScanner() override;

    void Feed(std::string_view bytes);

    // A whole dump read in parts on several threads (see FeedParts).
    struct PartsRead {
        // Fills the buffer from the offset: the bytes given, fewer only at the end, or -1 on an error.
        std::function<long(std::uint64_t offset, std::span<char> into)> read;
        std::uint64_t size = 0;
        int threads = 1;
        std::uint64_t partBytes = std::uint64_t{4} << 20;
        std::function<bool()> stop;                    // asked between parts: true ends the reading there
        std::function<void(std::uint64_t)> progressed; // how far the bytes have been taken in order
    };
    // Reads the whole dump as one Feed of it would, for a scanner fed nothing yet. Parts begin at INSERT
    // lines after a statement's end, about partBytes apart, and are read on their own threads; where the
    // reader of the whole stands at a part's start as the part's reader began, and that reader read its part
    // alike, the part's events are taken for the whole reader's; any other part is read again in line. A
    // read that gives fewer bytes than asked ends the dump there.
    struct PartsFed {
        bool readFailed = false;
        std::size_t parts = 0; // after the first, which is always read in line
        std::size_t taken = 0; // of those, the parts whose readers' events were taken
    };
    PartsFed FeedParts(const PartsRead& parts);

    // The sections begun so far (the last one's length is not known yet), for a reader that wants them while
    // the scan goes on.
    const std::vector<DumpSection>& SectionsSoFar() const { return layout_.sections; }
    DumpLayout Finish();

private:
    enum class Phase { Prologue, Sections, Epilogue };
    enum class Part { Structure, Data, Triggers };
    // A section or part comment of the dump program, waiting for the statements it announces.
    struct Comment {
        enum class Kind { Sequence, Table, View, Data, Epilogue, Database } kind;
        std::string name;
        std::uint64_t line = 1;
        std::uint64_t offset = 0, firstLine = 1; // where its block of comment lines begins
    };
    struct Rest {
        bool set = false;
        std::uint64_t offset = 0;
        std::uint64_t line = 1;
    };
    struct Mention {
        std::string name;
        std::uint64_t offset = 0, end = 0, firstLine = 1, lastLine = 1;
        bool head = false;    // before the first section
        bool allowed = false; // CREATE/DROP DATABASE or USE as the dump program writes them
    };

    struct PartEvents;
    struct ReadPart;
    void Replay(const PartEvents& events, std::uint64_t lineBase);
    void LineAtRest(std::uint64_t offset, std::uint64_t line, std::string_view text) override;
    void Statement(const ClientStatement& statement) override;
    void Command(const ClientCommand& command) override;

    void Layout(const ClientStatement& statement, std::string_view text);
    void NoteRowCut(bool insert, bool plain, bool headStatement);
    void Databases(const ClientStatement& statement, std::string_view text);
    void CountRows(const ClientStatement& statement, std::string_view text);
    bool StartSection(DumpSection::Kind kind, std::string name, std::uint64_t line, bool mayBeView = false);
    bool NameTaken(const std::string& name, DumpSection::Kind kind) const;
    void Create(const std::string& name, std::uint64_t line);
    bool CloseSection(std::uint64_t at, std::uint64_t line);
    bool StartEpilogue(std::uint64_t line);
    bool StartPart(Part part, std::uint64_t line);
    bool AtBoundary(std::uint64_t line, std::string_view what);
    void Fail(std::string problem);
    void CommentSection(DumpSection::Kind kind, const std::string& name, std::uint64_t offset,
                        std::uint64_t line);

    ClientReader reader_;
    DumpLayout layout_;
    Phase phase_ = Phase::Prologue;
    Part part_ = Part::Structure;
    bool created_ = false;          // the section's CREATE has been seen
    bool undecided_ = false;        // a DROP TABLE that may begin a table or a view's placeholder
    bool triggerBlock_ = false;     // between a trigger's saved settings and their restoring
    bool routineBlock_ = false;     // the same around a routine in the epilogue
    bool prologueMode_ = false;     // the prologue has set the sql_mode
    bool foreignChecksOff_ = false; // the prologue has turned foreign key checks off
    bool autocommitOff_ = false;    // a data part turns autocommit off
    bool firstStatement_ = true;
    ClientQuoting sectionQuoting_;
    Rest candidate_; // the first line at rest after the last statement, where a new part may begin
    std::optional<Comment> comment_;
    std::vector<Mention> mentions_;
    std::vector<std::string> qualifiers_;
    std::size_t repeatedUse_ =
        0; // 1 + the mention of a USE that may be the repeated one before the final views
    void EndRows(const Rest& at);
    std::string commandProblem_;
    // The rows of the current table's data part, for rowCuts.
    enum class Rows { Unknown, Head, Inserts, After };
    Rows rows_ = Rows::Unknown;
    std::uint64_t cutSpacing_;
};

// Scans a whole dump held in memory.
DumpLayout ScanDump(std::string_view dump, std::uint64_t cutSpacing = DumpScanner::kCutSpacing);
// The same read in parts on several threads (see DumpScanner::FeedParts).
DumpLayout ScanDumpInParts(std::string_view dump, int threads, std::uint64_t partBytes);

} // namespace tidewell
