#pragma once

#include "dump_layout.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tidewell {

// How a large table's data part is dealt to several clients: its first INSERT statement alone, before any
// other of its rows (then the table is no longer empty, and no session takes the table lock of an insert
// into an empty table); its other rows in pieces, each to any client at any time after that;
// and the rest of the part (its keys, unlock and triggers) once, after every piece has run, so that the
// triggers fire for no restored row. The lock and key statements before the rows are left out: a table
// lock would make the clients wait for each other, and the keys of the tables cut (InnoDB) ignore them.
struct RowCut {
    ByteRange lead;
    std::vector<ByteRange> pieces;
    ByteRange rest;
};

// How rows are dealt for a dump restored by that many clients: the size of a piece, small enough to keep
// every client busy to the end, large enough that a small table goes whole; and a client's fair share of all
// the data. Only a table whose rows are more than its share are cut: the others go whole, as a table of one
// client inserts faster than several clients into one table.
struct RowSizes {
    std::uint64_t piece = 0;
    std::uint64_t share = 0;
};
RowSizes RowPieceSizes(const DumpLayout& layout, int clients);

// The section's data part cut into its lead and pieces of about sizes.piece, smaller ones towards its end;
// none when it goes whole (the scanner found no places to cut it, or its rows after the lead fill no more
// than one piece or one client's share). endLine: the line of the byte after the section.
std::optional<RowCut> CutRows(const DumpSection& section, std::uint64_t endLine, RowSizes sizes);

} // namespace tidewell
