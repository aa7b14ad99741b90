#pragma once

#include "server_catalog.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// One item of a typed table list: a name in backticks or double quotes is taken as it stands (a comma or a
// "*" inside included); a bare item may hold "*" (any run of characters) and "?" (one character). Names are
// compared exactly, letter case included, as the server compares them on Linux.
struct TableNamePattern {
    std::string text;
    bool literal = true;

    bool Matches(std::string_view name) const;
    bool operator==(const TableNamePattern&) const = default;
};

// "a,b,log_*,`x,y`": items split on the commas outside quotes, spaces around an item dropped, a quote
// doubled inside its own quotes stands for itself. None, with the reason, for an unclosed quote or a list
// that names nothing.
std::optional<std::vector<TableNamePattern>> ParseTableList(std::string_view text, std::string& error);
// The names as a list that ParseTableList reads back as the same literal names: each in backticks.
std::string QuotedTableList(std::span<const std::string> names);

// The patterns as a list that ParseTableList reads back as the same patterns: names in backticks, patterns
// bare.
std::string PatternListText(std::span<const TableNamePattern> patterns);

enum class DumpParts { StructureAndData, StructureOnly, DataOnly };
std::string_view DumpPartsName(DumpParts parts); // "structure,data", "structure" or "data"
std::optional<DumpParts> DumpPartsNamed(std::string_view name);

// What the user chose to back up of one database, before the server's list is known. The default is the
// whole database, dumped exactly as a backup always was.
struct BackupSelection {
    std::vector<TableNamePattern> tables; // empty: every table and view
    std::vector<TableNamePattern> excluded;
    DumpParts parts = DumpParts::StructureAndData;
    bool routines = true;
    bool events = true;
    bool triggers = true;

    bool WholeDatabase() const;
    bool operator==(const BackupSelection&) const = default;
};

// The selection applied to the tables and views the database has: which are in and which the dump program
// ignores. Every dump program of one backup asks it the same question. The empty value is the whole
// database.
struct TableSelection {
    std::vector<std::string> included; // in the server's order
    std::vector<std::string> ignored;

    // True for every name that is not ignored, also for one made after the selection was.
    bool Includes(std::string_view name) const;
};

// None, with a message for the user, when a name of the list is not in the database, a pattern matches
// nothing, or nothing at all is left to back up while the database has tables.
std::optional<TableSelection> SelectTables(const BackupSelection& selection,
                                           std::span<const std::string> objects, std::u16string& error);

// The command line's words for a selection: "--tables LIST", "--exclude-tables LIST", "--no-data",
// "--no-create-info", "--skip-routines", "--skip-events", "--skip-triggers"; none for the whole database.
inline constexpr std::string_view kSelectionSwitches[] = {"--no-data", "--no-create-info", "--skip-routines",
                                                          "--skip-events", "--skip-triggers"};
std::vector<std::string> SelectionArguments(const BackupSelection& selection);
// The selection those words make; none, with the reason, for a list that does not read or for "--no-data"
// with "--no-create-info", which would dump nothing of the tables.
std::optional<BackupSelection> SelectionFromArguments(std::optional<std::string_view> tables,
                                                      std::optional<std::string_view> excluded,
                                                      std::span<const std::string> switches,
                                                      std::string& error);

// A view selected whose structure goes into the backup while a table or view it reads from does not would
// fail its restore halfway: the message that names both, or none. What a view reads is found in its
// definition as the server keeps it, where every name is qualified with its database and in backticks.
std::optional<std::u16string> ViewMissingItsTables(std::string_view database,
                                                   std::span<const CatalogTable> tables,
                                                   const BackupSelection& selection,
                                                   const TableSelection& chosen);

// The dump program's options for what it dumps, on its command line: "--routines --events" for the whole
// database, as before.
std::string DumpContentOptions(const BackupSelection& selection);
// The option text that makes every dump program of the backup skip the tables and views not selected: a
// "[mysqldump]" group (read by both dump programs) with one quoted "ignore-table=db.name" line each; empty
// when none is ignored. Names travel as bytes, so any character the server allows is safe.
std::string IgnoredTablesOptionText(std::string_view database, std::span<const std::string> ignored);

// What a backup holds, as its sidecar tells it.
struct BackupContents {
    enum class Known { Unknown, All, Part };
    Known known = Known::Unknown;    // Unknown: a sidecar written before it said what it holds
    std::vector<std::string> tables; // Part: the tables and views in it
    DumpParts parts = DumpParts::StructureAndData;
    bool routines = true;
    bool events = true;
    bool triggers = true;

    bool operator==(const BackupContents&) const = default;
};
BackupContents ContentsOf(const BackupSelection& selection, const TableSelection& tables);
// The sidecar's lines after Charset and Collation, each starting with CR LF: "Contents=all", or
// "Contents=part" with "Tables=", "Parts=", "Routines=", "Events=" and "Triggers=".
std::string ContentsSidecarLines(const BackupContents& contents);
// Reads them from a whole sidecar (CR LF or LF lines); a sidecar without them is Unknown.
BackupContents ReadBackupContents(std::string_view sidecar);
// One line for people: "all", "unknown (...)", or "part: ...".
std::string DescribeContents(const BackupContents& contents);

} // namespace tidewell
