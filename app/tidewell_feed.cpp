// tidewell-feed: run by the restore script with the backup file as its standard input; feeds it to the
// command-line client named after "--", in parallel where the file's layout allows.
#include "restore_feed.h"

#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    tidewell::FeedOptions options;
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
        } else if (arg == "--scratch" && i + 1 < argc) {
            options.scratchFolder = argv[++i];
        } else {
            std::cerr << "usage: tidewell-feed [--jobs N] [--compressed] [--scratch DIR] -- CLIENT [ARG...] "
                         "< BACKUP\n";
            return 2;
        }
    }
    for (; i < argc; ++i)
        options.client.emplace_back(argv[i]);
    if (options.client.empty() || options.jobs < 1) {
        std::cerr << "tidewell-feed: no client command, or no jobs\n";
        return 2;
    }
    if (options.scratchFolder.empty())
        options.scratchFolder = "/tmp";
    return tidewell::RunRestoreFeed(options);
}
