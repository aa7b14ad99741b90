#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// One option as an option file gives it: the name as written, and its value (none for a bare name such as
// "quick").
struct FileOption {
    std::string name;
    std::optional<std::string> value;
    bool operator==(const FileOption&) const = default;
};

// Reads an option file as the MySQL programs read theirs: "[group]" lines (the name compared without regard
// to case, trailing blanks dropped), "#" and ";" comment lines, "name = value" with a "#" outside quotes
// ending the value, one pair of surrounding quotes removed, the escapes \n \t \r \b \s \" \' and \\, and
// "!include FILE" / "!includedir DIR" (its *.cnf files in name order) at any place. Only the options of the
// named groups are kept, in the order read. A file that cannot be opened is an error for the top file and is
// skipped when included; an option before any group or a "[" without "]" is an error naming the line.
std::optional<std::vector<FileOption>>
ReadOptionFile(const std::string& path, std::span<const std::string_view> groups, std::string& error);

// The value the programs take for an option: the last one given, "loose-" prefixes and "_" for "-" allowed.
std::optional<std::string> LastOptionValue(std::span<const FileOption> options, std::string_view name);

// The client option file: "[client]", then the password between double quotes with each backslash and double
// quote (and CR and LF, which would end the line) escaped.
std::string OptionFileText(std::string_view password, std::string_view lineEnd);
// An option file's value as OptionFileText writes the password: between double quotes, backslashes and double
// quotes escaped, CR and LF written as "\r" and "\n".
std::string QuotedOptionValue(std::string_view value);

} // namespace tidewell
