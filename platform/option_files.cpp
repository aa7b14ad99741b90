/*
 * Parses option files into a flat list of options, looks values up in that list and writes the
 * text of a small client file. One Reader follows the includes recursively, and its options and
 * error are shared by the whole walk, so the list keeps reading order and the first error stops
 * everything. LastOptionValue relies on that order, since a later entry overrides an earlier one.
 * QuotedOptionValue is the counterpart of the quote removal and Unescaped on the reading side.
 */
#include "option_files.h"

#include "files.h"
#include "text.h"

#include <algorithm>

namespace tidewell {

namespace {

// Includes nest at most this deep, so that a file that includes itself ends.
constexpr int kMaxIncludeDepth = 10;
// An option file is a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxOptionFileSize = 1024 * 1024;

// Counting '\r' as blank is what lets files with CRLF line ends work: lines are split at '\n', and
// trimming drops the rest.
bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view TrimEnd(std::string_view text) {
    while (!text.empty() && Blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view TrimStart(std::string_view text) {
    while (!text.empty() && Blank(text.front()))
        text.remove_prefix(1);
    return text;
}

// The line up to a "#" that no quote hides; a backslash inside quotes protects the next character.
std::string_view WithoutEndComment(std::string_view line) {
    char quote = 0;
    bool escape = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if ((c == '\'' || c == '"') && !escape) {
            if (!quote)
                quote = c;
            else if (quote == c)
                quote = 0;
        }
        if (!quote && c == '#')
            return line.substr(0, i);
        // A backslash that is itself escaped protects nothing, so '\\' followed by a quote closes
        // the string. In x='a\'#b' # c the escaped quote does not close it, the first # stays, and
        // the line is cut at the second.
        escape = quote && c == '\\' && !escape;
    }
    return line;
}

std::string Unescaped(std::string_view value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and stays. So a\sb becomes "a b",
        // while in C:\data both the backslash and the d are kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        char next = value[++i];
        switch (next) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 'b':
            out += '\b';
            break;
        case 's':
            out += ' ';
            break;
        case '"':
        case '\'':
        case '\\':
            out += next;
            break;
        default:
            out += '\\', out += next;
            break; // not an escape: both stay
        }
    }
    return out;
}

// Brings the spellings of a name to one form: loose_max_rows and max-rows both give max-rows. Case
// is left as it is.
std::string NormalName(std::string_view name) {
    if (name.starts_with("loose-") || name.starts_with("loose_"))
        name.remove_prefix(6);
    std::string out(name);
    std::replace(out.begin(), out.end(), '_', '-');
    return out;
}

struct Reader {
    std::span<const std::string_view> groups;
    std::vector<FileOption> options;
    std::string error;

    bool Wanted(std::string_view group) const {
        return std::any_of(groups.begin(), groups.end(),
                           [group](std::string_view g) { return AsciiLower(g) == AsciiLower(group); });
    }

    // Sorting fixes which file is read last and so wins in LastOptionValue. The depth was already
    // raised by the caller, and a syntax error in one file ends the whole walk.
    bool ReadFolder(const std::string& folder, int depth) {
        std::vector<std::string> names = FolderEntries(folder);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            if (name.size() > 4 && name.ends_with(".cnf") && !Read(folder + "/" + name, depth, false))
                return false;
        return true;
    }

    // The group state is local: an included file starts outside any group, and the including file
    // goes on in its own group afterwards. An unreadable or oversized file fails only when
    // required, but a syntax error fails at any depth. Includes found at depth 10 are passed over
    // without an error.
    bool Read(const std::string& path, int depth, bool required) {
        std::string text;
        if (!ReadWholeFile(path, text) || text.size() > kMaxOptionFileSize) {
            if (required)
                error = "cannot read the option file '" + path + "'";
            return !required;
        }
        bool inGroup = false, wanted = false;
        std::string_view rest = text;
        for (int number = 1; !rest.empty(); ++number) {
            size_t end = rest.find('\n');
            std::string_view line = TrimStart(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            if (line.empty() || line.front() == '#' || line.front() == ';')
                continue;
            auto where = [&] { return "' at line " + std::to_string(number); };
            if (line.front() == '!') {
                std::string_view directive = line.substr(1);
                // "include" is also the start of "includedir", so the longer word is tested first.
                bool folder = directive.starts_with("includedir");
                if (!folder && !directive.starts_with("include"))
                    continue;
                directive.remove_prefix(folder ? 10 : 7);
                std::string target(TrimEnd(TrimStart(directive)));
                if (target.empty() || depth >= kMaxIncludeDepth)
                    continue;
                if (!(folder ? ReadFolder(target, depth + 1) : Read(target, depth + 1, false)))
                    return false;
                continue;
            }
            if (line.front() == '[') {
                size_t close = line.find(']');
                if (close == std::string_view::npos) {
                    error = "a group without ']' in the option file '" + path + where();
                    return false;
                }
                inGroup = true;
                wanted = Wanted(TrimEnd(line.substr(1, close - 1)));
                continue;
            }
            if (!inGroup) {
                error = "an option before any group in the option file '" + path + where();
                return false;
            }
            if (!wanted)
                continue;
            line = TrimEnd(WithoutEndComment(line));
            size_t equals = line.find('=');
            FileOption option{std::string(TrimEnd(line.substr(0, equals))), std::nullopt};
            if (equals != std::string_view::npos) {
                std::string_view value = TrimStart(line.substr(equals + 1));
                // Two characters are needed, or a lone quote would count as both opening and
                // closing. Quotes go before unescaping, so an escaped quote inside is not taken
                // for the outer pair.
                if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                    value.back() == value.front())
                    value = value.substr(1, value.size() - 2);
                option.value = Unescaped(value);
            }
            if (!option.name.empty())
                options.push_back(std::move(option));
        }
        return true;
    }
};

} // namespace

std::optional<std::vector<FileOption>>
ReadOptionFile(const std::string& path, std::span<const std::string_view> groups, std::string& error) {
    Reader reader{groups, {}, {}};
    if (!reader.Read(path, 0, true)) {
        error = reader.error;
        return std::nullopt;
    }
    return std::move(reader.options);
}

// Nothing returned means the option was not given; a bare name gives an empty string. Both names
// are normalized, so callers may use either spelling.
std::optional<std::string> LastOptionValue(std::span<const FileOption> options, std::string_view name) {
    std::string wanted = NormalName(name);
    for (auto option = options.rbegin(); option != options.rend(); ++option)
        if (NormalName(option->name) == wanted)
            return option->value.value_or(std::string());
    return std::nullopt;
}

// The quotes keep a # or outer blanks in the value. For example, p#1" is written as "p#1\"", and
// reading that back gives p#1" again.
std::string QuotedOptionValue(std::string_view value) {
    std::string text = "\"";
    for (char c : value) {
        if (c == '\\' || c == '"')
            text += '\\';
        if (c == '\r')
            text += "\\r";
        else if (c == '\n')
            text += "\\n";
        else
            text += c;
    }
    return text + "\"";
}

std::string OptionFileText(std::string_view password, std::string_view lineEnd) {
    return "[client]" + std::string(lineEnd) + "password=" + QuotedOptionValue(password) +
           std::string(lineEnd);
}

} // namespace tidewell
