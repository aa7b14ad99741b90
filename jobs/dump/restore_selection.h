#pragma once

#include "backup_selection.h"
#include "dump_layout.h"

#include <atomic>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// What of a backup a restore writes: the whole file, or the tables and views chosen by name or pattern.
struct RestoreSelection {
    std::vector<TableNamePattern> tables; // empty: every table and view
    std::vector<TableNamePattern> excluded;

    bool Whole() const { return tables.empty() && excluded.empty(); }
    bool operator==(const RestoreSelection&) const = default;
};

// One object of a scanned backup, as the restore page and `verify --list` show it.
struct BackupObject {
    enum class Kind { Table, View, Sequence, Routines };
    Kind kind = Kind::Table;
    std::string name; // Routines: empty (the events and routines of the file, together)
    std::uint64_t rows = 0;
    std::uint64_t bytes = 0; // the object's bytes in the uncompressed dump
};
// The tables, sequences and views of the file in its order, then its routines and events when it has any.
// Empty for a file whose layout is not recognised: such a file can only be restored whole.
std::vector<BackupObject> ListBackupObjects(const DumpLayout& layout, std::string_view epilogue);

// What a restore may choose of a backup file, read from the file itself (decompressed when compressed).
struct BackupListing {
    std::string readError;   // not empty: the file could not be read to its end
    bool recognised = false; // false: the layout is not recognised and the file can only be restored whole
    std::string problem;     // why it was not recognised
    std::vector<BackupObject> objects;
    bool stopped = false; // the reading was stopped before its end
};
// Reads the whole file once, and its epilogue once more; stop, set from another thread, ends the reading at
// the next piece. Meant for a thread of its own: a file of several GB takes as long as reading it.
BackupListing ListBackupFile(const std::string& path, const std::atomic<bool>& stop);

// A selection applied to one scanned file: the objects chosen and the bytes of the file that are not sent.
struct ChosenObjects {
    std::vector<std::string> tables; // tables and sequences
    std::vector<std::string> views;
    std::vector<ByteRange> leftOut; // ascending, disjoint
    bool routinesLeftOut = false;   // the file's events and routines are not restored
};

// epilogue: the file's bytes from layout.epilogueOffset to its end. None, with a message for the user, when
// the layout is not recognised, a name or pattern finds nothing, nothing is left, or a chosen view reads a
// table or view that is not chosen (it would fail once the tables are in place, halfway through).
std::optional<ChosenObjects> ChooseObjects(const DumpLayout& layout, std::string_view epilogue,
                                           const RestoreSelection& selection, std::u16string& error);

// The ranges as the feeder reads them, one "offset length firstLine lines" line each, and back.
std::string LeftOutText(std::span<const ByteRange> ranges);
std::optional<std::vector<ByteRange>> ReadLeftOutText(std::string_view text);
// Both lists in one: ascending, overlapping ranges joined.
std::vector<ByteRange> JoinRanges(std::vector<ByteRange> ranges);

} // namespace tidewell
