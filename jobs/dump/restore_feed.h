#pragma once

#include "dump_layout.h"
#include "dump_stream.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// What one scan of a backup found: its layout and, for a compressed one, where its frames start. The scan
// step writes it into the job's folder; the restore step, the progress and the summary read it from there.
struct StoredScan {
    DumpLayout layout;
    std::vector<FramePoint> frames;
};
std::string StoredScanText(const DumpLayout& layout, std::span<const FramePoint> frames);
std::optional<StoredScan> ReadStoredScan(std::string_view text);
std::optional<StoredScan> ReadStoredScanFile(const std::string& path);

// The scan before a restore: the backup file is its standard input, read once to its end (decompressed,
// with every frame's checksum checked, when it is compressed). The scan is written to layoutFile even when
// the file must not be restored. Returns 0; 1 when the file is damaged, cannot be read or must not be
// restored at all (a reason on standard error); 128 + a termination signal.
struct ScanOptions {
    bool compressed = false;
    std::string layoutFile;
    int input = 0;
};
int RunRestoreScan(const ScanOptions& options);

// What the restore script hands to the feeder: the backup file is its standard input.
struct FeedOptions {
    int jobs = 1;                    // clients to run at the same time
    bool compressed = false;         // the file is zstd-compressed
    std::string layoutFile;          // the scan of this file; empty: none (one client reads the file)
    std::string leaveOutFile;        // with the scan: the file's ranges not to be sent (a chosen part)
    std::vector<std::string> client; // the client's command line, the database last
    int input = 0;
};

// Whether a restore goes to several clients at once: more than one asked for, a scan that found a layout
// that may be cut, with two sections or more, and a file that can be read at any place (a compressed one in
// small frames). Anything else goes to one client as it is.
bool FeedsSeveralClients(const StoredScan* scan, int jobs, bool compressed);

// Restores the backup through the clients. The statements by which a file names its own database are left
// out, so that it lands in the client's database. Where the scan found a layout that may be cut, with more
// than one client and a file that can be read at any place, the prologue and every structure (sequences,
// tables, view placeholders) go to one client in file order; once it has ended, the data and triggers go to
// the clients, largest section first, each client getting the prologue first: the first INSERT of every
// table whose rows are cut (see RowCut) on a client of its own, while the others begin on whole tables, and
// that table's other rows in pieces once that client has ended, the rest of its data kept for later; once
// all of them have ended well, one client runs what was kept, then the epilogue. Anything else goes to one
// client as it is. The first failing client stops the others; its error lines name the file's line numbers.
// The input's position follows the bytes handed over, for those who watch it. Returns the exit status: 0, the
// failing program's status, 1 when the file or its scan cannot be read, or 128 + a termination signal.
int RunRestoreFeed(const FeedOptions& options);

// The error line of a client with its line number, counted in what that client was sent, turned into the
// file's line number. segments: (first line in the client's input, first line in the file), ascending.
std::string FileLineError(std::string_view line,
                          const std::vector<std::pair<std::uint64_t, std::uint64_t>>& segments);

} // namespace tidewell
