#pragma once

#include <string_view>

namespace tidewell {

// Appends one line (it must end in "\n") to a file of records that several processes write at once: the file
// is created 0600 when missing, locked exclusively while the line goes in with one write, and flushed to the
// disk before the lock is given up. A line torn by a crash mid-write is closed with its own line break first,
// so that it never runs into the next record. False when the file cannot be opened or written.
bool AppendRecordLine(std::string_view path, std::string_view line);

} // namespace tidewell
