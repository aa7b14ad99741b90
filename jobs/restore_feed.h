#pragma once

#include "dump_layout.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// What the restore script hands to the feeder: the backup file is its standard input.
struct FeedOptions {
    int jobs = 1;              // clients to run at the same time; 1 feeds the whole file to one client
    bool compressed = false;   // the file is zstd-compressed
    std::string scratchFolder; // a compressed file is uncompressed here (into an unnamed file) to be cut
    std::vector<std::string> client; // the client's command line, the database last
    int input = 0;
};

// Restores the backup through the clients: a recognised layout with at least two sections is cut, every
// client gets the prologue and then whole sections, largest first, and one client the epilogue once all
// have ended; any other file goes to one client as it is. The first failing client stops the others; its
// error lines name the file's line numbers. The input's position follows the bytes handed over, for those
// who watch it. Returns the exit status: 0, the failing program's status, or 128 + a termination signal.
int RunRestoreFeed(const FeedOptions& options);

// The error line of a client with its line number, counted in what that client was sent, turned into the
// file's line number. segments: (first line in the client's input, first line in the file), ascending.
std::string FileLineError(std::string_view line,
                          const std::vector<std::pair<std::uint64_t, std::uint64_t>>& segments);

} // namespace tidewell
