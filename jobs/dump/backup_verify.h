#pragma once

#include "backup_file.h"
#include "backup_selection.h"
#include "dump_layout.h"
#include "dump_stream.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tidewell {

// Reads a dump stream to its end through the section reader; every piece also goes to the sink when one is
// given (false from it stops the reading). error tells why the file could not be read
// (a damaged compressed file among them) or the sink failed.
DumpLayout ScanStream(DumpStream& stream, const std::function<bool(std::string_view)>& sink,
                      std::string& error);

// What a backup file holds, read without a server.
struct BackupReport {
    std::string file;
    bool compressed = false;
    std::uint64_t fileSize = 0;
    std::string readError; // empty when the whole file (and its decompression) was read
    DumpLayout layout;
    bool sidecarFound = false;
    CharacterSetNames names;
    BackupContents contents; // what the sidecar says the backup holds
    // Read to its end, ending with the completion line, with its sidecar beside it.
    bool Whole() const { return readError.empty() && layout.completed && sidecarFound; }
};

BackupReport VerifyBackup(const std::string& path);
// The report as lines for a terminal.
std::string ReportText(const BackupReport& report);

} // namespace tidewell
