#pragma once

#include "backup_file.h"
#include "database_connection.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tidewell {

// What a job asks of the database before it starts: the server's facts, read through a connection that has
// already been made.

// The database's default character set and collation; "utf8" and "utf8_bin" when the look-up finds nothing.
CharacterSetNames DatabaseCharacterSet(DatabaseConnection& connection, const std::string& database);

// True when every base table of the database keeps still inside one transaction's snapshot, so that a dump
// can run as one consistent read that blocks no writer. Any doubt (the look-up failing) says no.
bool AllTablesTransactional(DatabaseConnection& connection, const std::string& database);

// How many tables (views included) the database has and the server's figure for their data; both 0 when
// the look-up fails.
struct DatabaseSize {
    int tableCount = 0;
    std::uint64_t dataBytes = 0;
};
DatabaseSize SizeOfDatabase(DatabaseConnection& connection, const std::string& database);

// What a dump's text is expected to come to: the size of the plain backup it replaces, which was made the
// same way and is the best guess there is; else (and for a compressed dump, counted before it is packed) the
// server's figure for the data. 0: no guess.
std::uint64_t DumpEstimate(std::optional<std::uint64_t> earlierBackup, std::uint64_t dataBytes,
                           bool compressed);

} // namespace tidewell
