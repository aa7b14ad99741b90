/*
 * Keeps the job history as a text file with one flat JSON object per line. Append turns a record
 * into a line through HistoryLine; Read cuts the file at its line breaks and gives each piece to
 * ParseHistoryLine, which reads it with FlatJsonReader. Writer and parser share the field names
 * and the outcome words, so a change to one needs the same change in the other. A line that does
 * not parse is dropped without harm to its neighbours, and the closing line break is what marks a
 * record as complete. Further helpers format local times and shorten a program's error output.
 */
#include "job_history.h"

#include "files.h"
#include "record_file.h"
#include "text.h"
#include "user_folders.h"

#include <charconv>
#include <cstdio>
#include <variant>

namespace tidewell {

namespace {

// A message box or a list is no place for a whole statement that a program echoes with its error.
constexpr size_t kMaxErrorLength = 300;

void AppendJsonString(std::string& out, std::string_view value) {
    out += '"';
    for (char c : value) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += {'\\', c};
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

using JsonValue = std::variant<std::string, std::int64_t>;

// Reads a flat JSON object of strings and integers, the only shape the history writes.
class FlatJsonReader {
public:
    // Holds a view, not a copy: the text must outlive the reader. at_ moves forward only, so a
    // reader serves for one Object call.
    explicit FlatJsonReader(std::string_view text) : text_(text) {}

    // Hands every field to the visitor; false when the text is no such object or the visitor refused a field.
    template <typename Visitor> bool Object(Visitor&& visit) {
        if (!Take('{'))
            return false;
        if (Take('}'))
            return End();
        std::string key;
        // A comma must be followed by another key, so a trailing comma before '}' is refused.
        do {
            if (!String(key) || !Take(':'))
                return false;
            SkipSpace();
            if (at_ < text_.size() && text_[at_] == '"') {
                std::string value;
                if (!String(value) || !visit(key, JsonValue(std::move(value))))
                    return false;
            } else {
                std::optional<std::int64_t> value = Integer();
                if (!value || !visit(key, JsonValue(*value)))
                    return false;
            }
        } while (Take(','));
        return Take('}') && End();
    }

private:
    void SkipSpace() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n'))
            ++at_;
    }
    // Takes nothing but white space when the character differs, so a caller can try ',' and then
    // '}' at the same place.
    bool Take(char c) {
        SkipSpace();
        if (at_ >= text_.size() || text_[at_] != c)
            return false;
        ++at_;
        return true;
    }
    bool End() {
        SkipSpace();
        return at_ == text_.size();
    }
    // std::from_chars refuses a leading '+' and numbers beyond 64 bits. It stops at the first
    // character that is no digit: "12.5" reads as 12, and the '.' then fails in Object, which
    // expects ',' or '}'.
    std::optional<std::int64_t> Integer() {
        std::int64_t value = 0;
        auto [end, error] = std::from_chars(text_.data() + at_, text_.data() + text_.size(), value);
        if (error != std::errc())
            return std::nullopt;
        at_ = static_cast<size_t>(end - text_.data());
        return value;
    }
    // Copies the plain runs between quotes and backslashes in one go and decodes the escapes one
    // by one. False when the text ends before the closing quote; out then holds what was read so
    // far.
    bool String(std::string& out) {
        out.clear();
        if (!Take('"'))
            return false;
        while (at_ < text_.size()) {
            size_t special = text_.find_first_of("\"\\", at_);
            if (special == std::string_view::npos)
                return false;
            out.append(text_.substr(at_, special - at_));
            at_ = special + 1;
            if (text_[special] == '"')
                return true;
            if (at_ >= text_.size())
                return false;
            char e = text_[at_++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u': {
                unsigned code = 0;
                if (at_ + 4 > text_.size())
                    return false;
                auto [end, error] = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, code, 16);
                // std::from_chars is content with fewer digits, so its end is compared as well:
                // "00g1" stops after two and is refused.
                if (error != std::errc() || end != text_.data() + at_ + 4)
                    return false;
                at_ += 4;
                out += code < 0x80 ? std::string(1, static_cast<char>(code))
                                   : ToUtf8(std::u16string(1, static_cast<char16_t>(code)));
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    std::string_view text_;
    size_t at_ = 0;
};

} // namespace

std::string_view JobKindName(JobKind kind) {
    return kind == JobKind::Backup ? "backup" : kind == JobKind::Restore ? "restore" : "none";
}

// ParseHistoryLine compares with these same words; a changed word would make it refuse the lines
// written before.
std::string_view OutcomeName(JobOutcome outcome) {
    switch (outcome) {
    case JobOutcome::Succeeded:
        return "completed";
    case JobOutcome::Cancelled:
        return "cancelled";
    case JobOutcome::Failed:
        break;
    }
    return "failed";
}

std::string LocalTimeText(std::int64_t unixSeconds) {
    LocalTime t = LocalTimeOf(unixSeconds);
    // The sign is taken before the offset is made positive, so it also survives when the hours are
    // 0: -1800 seconds give -30 minutes and "-00:30", and -12600 seconds give "-03:30".
    long offset = t.utcOffsetSeconds / 60;
    char sign = offset < 0 ? '-' : '+';
    offset = offset < 0 ? -offset : offset;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, sign, offset / 60, offset % 60);
    return text;
}

// Skipped lines do not count towards maxLines, so the result holds the first useful lines, however
// many blank or "-- " lines come before them. Each is cut by UTF-16 units and then turned back
// into UTF-8, so it can be longer than 300 bytes.
std::vector<std::string> ErrorLines(std::string_view errorOutput, size_t maxLines) {
    std::vector<std::string> lines;
    while (!errorOutput.empty() && lines.size() < maxLines) {
        size_t end = errorOutput.find('\n');
        std::string_view line = TrimWhite(errorOutput.substr(0, end));
        errorOutput = end == std::string_view::npos ? std::string_view() : errorOutput.substr(end + 1);
        // Empty lines, and the progress lines a dump program writes in verbose mode, say nothing of a
        // failure.
        if (line.empty() || line.starts_with("-- "))
            continue;
        std::u16string text = FromUtf8(line);
        if (text.size() > kMaxErrorLength) {
            size_t cut = kMaxErrorLength;
            if (text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF)
                --cut; // keep a surrogate pair whole
            text = text.substr(0, cut) + u"...";
        }
        lines.push_back(ToUtf8(text));
    }
    return lines;
}

// Empty when the output has no line worth showing.
std::string FirstErrorLine(std::string_view errorOutput) {
    std::vector<std::string> lines = ErrorLines(errorOutput, 1);
    return lines.empty() ? std::string() : lines.front();
}

// Writes the fields in a fixed order, though the parser accepts them in any. The final line break
// is part of the record: Read ignores a last line that lacks it.
std::string HistoryLine(const JobRecord& r) {
    std::string line = "{";
    auto text = [&line](std::string_view key, std::string_view value) {
        // Just "{" has size 1, so the first field gets no comma. The number helper below adds one
        // without asking and must therefore not write the first field.
        if (line.size() > 1)
            line += ',';
        AppendJsonString(line, key);
        line += ':';
        AppendJsonString(line, value);
    };
    auto number = [&line](std::string_view key, std::int64_t value) {
        line += ',';
        AppendJsonString(line, key);
        line += ':' + std::to_string(value);
    };
    text("start", r.start);
    text("kind", r.kind);
    text("origin", r.origin);
    text("schedule", r.schedule);
    text("server", r.server);
    text("user", r.user);
    text("database", r.database);
    text("file", r.file);
    number("size", r.size);
    number("duration_ms", r.durationMs);
    text("result", OutcomeName(r.outcome));
    text("error", r.error);
    return line + "}\n";
}

std::optional<JobRecord> ParseHistoryLine(std::string_view line) {
    JobRecord record;
    std::string result;
    struct Field {
        std::string_view key;
        std::string* text;
        std::int64_t* number;
    };
    // Each entry has one of its two pointers set, which also says which type the value must have.
    // The entry's place in the table is its bit in seen.
    const Field fields[] = {
        {"start", &record.start, nullptr},
        {"kind", &record.kind, nullptr},
        {"origin", &record.origin, nullptr},
        {"schedule", &record.schedule, nullptr},
        {"server", &record.server, nullptr},
        {"user", &record.user, nullptr},
        {"database", &record.database, nullptr},
        {"file", &record.file, nullptr},
        {"size", nullptr, &record.size},
        {"duration_ms", nullptr, &record.durationMs},
        {"result", &result, nullptr},
        {"error", &record.error, nullptr},
    };
    // Twelve fields make the full mask 4095, so a line that lacks a single one is refused. A
    // repeated field sets its bit again, and the later value wins.
    unsigned seen = 0;
    bool read = FlatJsonReader(line).Object([&](std::string_view key, JsonValue&& value) {
        for (size_t i = 0; i < std::size(fields); ++i) {
            if (fields[i].key != key)
                continue;
            seen |= 1u << i;
            // A known field with the wrong type, such as a "size" in quotes, stops the reading and
            // refuses the whole line.
            if (fields[i].text != nullptr && std::holds_alternative<std::string>(value))
                *fields[i].text = std::move(std::get<std::string>(value));
            else if (fields[i].number != nullptr && std::holds_alternative<std::int64_t>(value))
                *fields[i].number = std::get<std::int64_t>(value);
            else
                return false;
            return true;
        }
        return true; // a field of a later version
    });
    if (!read || seen != (1u << std::size(fields)) - 1)
        return std::nullopt;
    // The outcome is stored as a word, so it is read into a local string first; an unknown word
    // refuses the record rather than passing for a failure.
    if (result == "completed")
        record.outcome = JobOutcome::Succeeded;
    else if (result == "cancelled")
        record.outcome = JobOutcome::Cancelled;
    else if (result == "failed")
        record.outcome = JobOutcome::Failed;
    else
        return std::nullopt;
    return record;
}

std::string JobHistory::DefaultPath() {
    return UserStateFolder() + "/tidewell/history";
}

bool JobHistory::Append(const JobRecord& record) const {
    size_t slash = path_.rfind('/');
    // A bare file name, or a file directly under "/", has no folder to create. The folder is made
    // on each append, so one deleted in between comes back.
    if (slash != std::string::npos && slash > 0 && !CreateFolderTree(path_.substr(0, slash)))
        return false;
    return AppendRecordLine(path_, HistoryLine(record));
}

// Returns the records in file order, the last appended at the end. A file that cannot be read
// gives an empty list, the same as a history with nothing in it.
std::vector<JobRecord> JobHistory::Read(std::optional<size_t> last) const {
    std::string text;
    std::vector<JobRecord> records;
    if (!ReadWholeFile(path_, text))
        return records;
    std::string_view rest = text;
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        // A last line without its line break is still being written, or was torn by a crash.
        if (end == std::string_view::npos)
            break;
        if (std::optional<JobRecord> record = ParseHistoryLine(rest.substr(0, end)))
            records.push_back(std::move(*record));
        rest.remove_prefix(end + 1);
    }
    // Counts the records that parsed, not the lines of the file: with 10 records and last 3, the
    // first 7 go. A last of 0 leaves none; without last the whole list is returned.
    if (last && records.size() > *last)
        records.erase(records.begin(), records.end() - static_cast<std::ptrdiff_t>(*last));
    return records;
}

} // namespace tidewell
