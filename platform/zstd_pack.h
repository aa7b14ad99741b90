#pragma once

#include <string>

namespace tidewell {

// Compresses everything read from `in` into one zstd frame written to `out`, at the given level with the
// given number of worker threads (0: compressed on the calling thread). A pipe at `in` is enlarged first, so
// that a writer of small pieces fills it without waking the reader for each one. Empty when the whole input
// was read and written, else why not.
std::string PackStream(int in, int out, int level, int workers);

} // namespace tidewell
