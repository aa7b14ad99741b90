// tidewell-feed: run by the restore scripts with the backup file as its standard input. With --scan it reads
// the whole file once and writes what it found to the --layout file; else it feeds the file to the
// command-line client named after "--", in parallel where the scan's layout allows. With --pack it is the
// backup script's compressor instead: the dump on its standard input, the zstd file on its standard output;
// with --dump it runs a backup's dump programs, and packs their dump itself when given a zstd level.
#include "parallel_dump.h"
#include "piped_process.h"
#include "restore_feed.h"
#include "zstd_pack.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    // Level 1 on two worker threads compresses several times faster than the dump program writes; more
    // workers only take processors from the dump program and the server, which often share the machine.
    if (argc == 2 && std::string(argv[1]) == "--pack") {
        std::string error = tidewell::PackStream(0, 1, 1, std::min(2, tidewell::ProcessorCount()));
        if (error.empty())
            return 0;
        std::cerr << "tidewell-feed: " << error << "\n";
        return 1;
    }
    // With --dump it is the backup script's dump: several dump programs on one snapshot into one dump.
    if (argc >= 2 && std::string(argv[1]) == "--dump") {
        tidewell::ParallelDumpOptions dump;
        int at = 2;
        for (; at + 1 < argc && std::string(argv[at]) != "--"; at += 2) {
            std::string name = argv[at];
            if (name == "--jobs")
                dump.jobs = std::atoi(argv[at + 1]);
            else if (name == "--out")
                dump.output = argv[at + 1];
            else if (name == "--spool")
                dump.spoolFolder = argv[at + 1];
            else if (name == "--snapshot-seconds")
                dump.snapshotSeconds = std::atoi(argv[at + 1]);
            else if (name == "--zstd-level")
                dump.packLevel = std::atoi(argv[at + 1]);
            else
                break;
        }
        if (at >= argc || std::string(argv[at]) != "--" || dump.jobs < 1 || dump.output.empty() ||
            dump.spoolFolder.empty() || dump.snapshotSeconds < 1 || dump.packLevel < 0 ||
            dump.packLevel > 19) {
            std::cerr
                << "usage: tidewell-feed --dump --jobs N --out FILE|- --spool DIR [--snapshot-seconds S] "
                   "[--zstd-level L] "
                   "-- DUMP-PROGRAM [OPTION...] -- DATABASE\n";
            return 2;
        }
        dump.dump.assign(argv + at + 1, argv + argc);
        return tidewell::RunParallelDump(dump);
    }
    tidewell::FeedOptions options;
    bool scan = false;
    int i = 1;
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--compressed") {
            options.compressed = true;
        } else if (arg == "--jobs" && i + 1 < argc) {
            options.jobs = std::atoi(argv[++i]);
        } else if (arg == "--layout" && i + 1 < argc) {
            options.layoutFile = argv[++i];
        } else if (arg == "--leave-out" && i + 1 < argc) {
            options.leaveOutFile = argv[++i];
        } else if (arg == "--scan") {
            scan = true;
        } else {
            std::cerr << "usage: tidewell-feed --scan [--compressed] --layout FILE < BACKUP\n"
                         "       tidewell-feed [--jobs N] [--compressed] [--layout FILE [--leave-out FILE]] "
                         "-- CLIENT [ARG...] "
                         "< BACKUP\n       tidewell-feed --pack < DUMP > BACKUP.zst\n";
            return 2;
        }
    }
    if (scan) {
        if (options.layoutFile.empty() || i < argc) {
            std::cerr << "tidewell-feed: --scan needs --layout and no client\n";
            return 2;
        }
        return tidewell::RunRestoreScan({options.compressed, options.layoutFile, 0});
    }
    for (; i < argc; ++i)
        options.client.emplace_back(argv[i]);
    if (options.client.empty() || options.jobs < 1) {
        std::cerr << "tidewell-feed: no client command, or no jobs\n";
        return 2;
    }
    return tidewell::RunRestoreFeed(options);
}
