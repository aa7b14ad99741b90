#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// What a MySQL program's error output says of a failure.

// The first non-empty lines of a program's error output, trimmed, each cut to a length a message can show;
// the dump program's progress notes, lines starting "-- ", are no errors.
std::vector<std::string> ProgramErrorLines(std::string_view errorOutput, size_t maxLines);
std::string FirstErrorLine(std::string_view errorOutput);
// The first lines (at most 5) for a message: each after a CR LF.
std::u16string ErrorLinesText(std::string_view errorOutput);

} // namespace tidewell
