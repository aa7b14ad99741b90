#pragma once

#include "client_reader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// One object of the database as the planner sees it.
struct DumpObject {
    std::string name;
    bool view = false;       // views and sequences go with the database's own objects
    std::uint64_t bytes = 0; // the server's figure for its data
    std::string splitKey;    // an integer column that leads the primary key; empty: cannot be split
    std::optional<std::int64_t> keyLow, keyHigh; // the key's smallest and largest value
    bool transactional = true; // a snapshot keeps it still; else only the lock on commits and writes does
};

// What one dump program of a parallel backup dumps.
struct DumpShare {
    std::vector<std::string> tables; // whole tables (and, for the first share, the views)
    bool databaseObjects = false;    // routines, events and views: exactly one share has them
    // A range of a key: the share dumps only these tables (one large table, or tables whose keys have one
    // name), and only their rows in the range.
    std::vector<std::string> rangeTables;
    int rangeIndex = 0; // 0: the first range, which also carries the tables' structures and triggers
    int rangeCount = 0;
    std::string where;                          // the range as an SQL condition on the key
    std::optional<std::int64_t> keyFrom, keyTo; // the range [keyFrom, keyTo) of the key; none: open
    std::uint64_t bytes = 0;
    // The non-transactional tables: no snapshot keeps them still, so writes stay blocked until it has ended.
    bool holdsLock = false;
};

// Splits the database among `programs` dump programs, balanced by the server's figures: a table larger
// than its fair part is cut into ranges of its key, one program each; the other tables go, largest first, to
// the program that has least. Where that leaves one program with clearly more than the others (a large table
// beside a few that no program can share evenly), the tables whose integer keys have one name are cut
// together instead, every range of that key holding about the same bytes of all of them, and each program
// dumps one range of every such table. The share with the database's objects is always the first. Fewer
// shares than programs when there is not that much to share. The non-transactional tables, beside
// transactional ones, go to a share of their own, the last, which the other tables' programs do not wait for.
std::vector<DumpShare> PlanShares(const std::vector<DumpObject>& objects, int programs);

// The tables of a later range that have no row in it by their exact bounds (read while no commit could
// change them, so that no row lies outside them) are left out of it, so that its program does not pass over
// them and their sections wait for no program that gives them nothing. The first range keeps every table:
// it carries their structures.
void LeaveOutRowlessTables(std::vector<DumpShare>& shares, const std::vector<DumpObject>& exact);

// The option text a share's dump program reads besides its login: the other shares' objects left out, and
// its range. Every value between double quotes, with backslashes, quotes and line ends escaped.
std::string ShareOptionText(const DumpShare& share, const std::vector<DumpObject>& objects,
                            std::string_view database);

// One piece of a share's output: bytes [offset, offset + length) of it.
struct ShareBytes {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// A finished part of a share's output, found as it streams by.
struct SharePart {
    enum class Kind { Prologue, Section, Tail } kind = Kind::Section;
    ShareBytes bytes;
    // A range's rows: where its data lines begin and end inside `bytes` (INSERT statements only for a range
    // after the first; for the first range the end is where the table's keys are enabled again, so that the
    // other ranges' rows go in before it). `where` is the dump program's "-- WHERE:" line, to be left out.
    std::optional<ShareBytes> where;
    std::uint64_t rowsEnd = 0;
    bool data = false; // the part holds a table's data block
    std::string table; // the table, view or sequence of a section, as its title names it
};

// Finds the parts of one dump program's output by the comment blocks and closing lines it writes: the
// prologue before the first block; a section from each table, sequence or view block to the next; the tail
// (events, routines, final views, closing settings and the completion line) from the first of those. The
// output is read as the command-line client reads it, and only lines between its statements count: a raw line
// end inside a string or a trigger's body, which the dump program copies as it was written, cuts nothing.
// Fed in pieces of any size; each part is handed out once the bytes after it show that it is complete.
class ShareReader : private ClientEvents {
public:
    // rangeRows: the output of a range after the first, which holds only INSERT lines after its data block.
    explicit ShareReader(bool rangeRows = false) : rangeRows_(rangeRows), reader_(*this, kTextKept) {}
    ShareReader(const ShareReader&) = delete;
    ShareReader& operator=(const ShareReader&) = delete;
    void Feed(std::string_view bytes, std::vector<SharePart>& done);
    // At the end of the output: the last part (the tail). False when the output did not end as a dump ends.
    bool Finish(std::vector<SharePart>& done);
    std::uint64_t Size() const { return size_; }

private:
    // Statements' texts are not looked at.
    static constexpr std::size_t kTextKept = 64;

    void LineAtRest(std::uint64_t offset, std::uint64_t line, std::string_view text) override;
    void Statement(const ClientStatement&) override {}
    void Command(const ClientCommand&) override {}
    void Line(std::uint64_t offset, std::string_view line, std::uint64_t next, std::vector<SharePart>& done);
    void Boundary(std::uint64_t at, std::vector<SharePart>& done);

    bool rangeRows_;
    ClientReader reader_;
    std::vector<SharePart>* done_ = nullptr; // while fed
    std::uint64_t size_ = 0;
    // The block of three comment lines being read: 0 none, 1 after "--", 2 after its title.
    int block_ = 0;
    std::uint64_t blockOffset_ = 0;
    std::string title_;
    bool afterData_ = false;            // the line right after a data block's closing "--"
    std::optional<std::uint64_t> open_; // the start of the part being read, once the prologue is over
    bool inTail_ = false;
    std::optional<ShareBytes> where_;
    std::string name_;                   // of the part being read
    std::optional<std::uint64_t> blank_; // where the last line read began, when it was empty
    std::uint64_t rowsBegin_ = 0;
    std::uint64_t rowsEnd_ = 0;
    bool rows_ = false;
    bool data_ = false;
    bool delimited_ = false; // between "DELIMITER ;;" and "DELIMITER ;"
    bool closed_ = false;    // the closing settings have been seen
};

} // namespace tidewell
