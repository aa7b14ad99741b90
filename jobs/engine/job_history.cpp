/*
 * Turns job records into lines of a text log and reads them back, and escapes strings for a
 * terminal. Append writes what HistoryLine builds; Read loads the whole file, cuts it at the line
 * breaks and hands the pieces to ParseHistoryLine, which collects the fields through
 * FlatJsonReader. Writer and parser must agree on the keys and the outcome words. Since control
 * characters are escaped inside strings, a line break in the file can only end a record.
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

// The character that starts at text[at] and how many bytes it takes; none for bytes that are no well-formed
// UTF-8 (a stray continuation byte, a cut or overlong sequence, a surrogate, or beyond U+10FFFF), one byte
// of which is then taken.
struct Utf8Character {
    std::optional<char32_t> code;
    size_t length = 1;
};

// Needs at < text.size(). Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes
// 0x82 and then 0x20AC. A failure still has length 1, so a caller that adds the length gets to the
// end of broken text.
Utf8Character NextCharacter(std::string_view text, size_t at) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    if (lead < 0x80)
        return {lead, 1};
    // C0 and C1 could start only overlong forms, and F5 to FF lie beyond U+10FFFF, so they get 0
    // like a continuation byte.
    size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    // A sequence cut off by the end of the text is refused before the loop would read past it.
    if (length == 0 || at + length > text.size())
        return {};
    char32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return {};
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // The smallest code that needs each length, indexed by length: E0 80 80 decodes to 0, below
    // 0x800, and so is overlong.
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return {};
    return {code, length};
}

// C0 controls, DEL and the C1 controls: what a terminal may take as a command.
bool IsControl(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

// Writes a fixed number of digits, highest first: 0x9b with four digits is shifted by 12, 8, 4 and
// 0 and gives 009b.
void AppendHex(std::string& out, std::string_view prefix, unsigned value, int digits) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += kHex[(value >> shift) & 15];
}

// JSON's own escapes for the quote, the backslash and every control character; text that is no UTF-8 cannot
// be JSON, and each such byte becomes U+FFFD.
void AppendJsonString(std::string& out, std::string_view value) {
    out += '"';
    for (size_t at = 0; at < value.size();) {
        Utf8Character c = NextCharacter(value, at);
        if (!c.code) {
            out += "\\ufffd";
        } else if (*c.code == '"' || *c.code == '\\') {
            out += {'\\', static_cast<char>(*c.code)};
        } else if (*c.code == '\n') {
            out += "\\n";
        } else if (*c.code == '\r') {
            out += "\\r";
        } else if (*c.code == '\t') {
            out += "\\t";
        } else if (IsControl(*c.code)) {
            AppendHex(out, "\\u", *c.code, 4);
        } else {
            out.append(value.substr(at, c.length));
        }
        at += c.length;
    }
    out += '"';
}

using JsonValue = std::variant<std::string, std::int64_t>;

// Reads a flat JSON object of strings and integers, the only shape the history writes.
class FlatJsonReader {
public:
    // Keeps a view, so the text must outlive the reader. at_ never goes back, so a reader serves
    // for one Object call.
    explicit FlatJsonReader(std::string_view text) : text_(text) {}

    // Hands every field to the visitor; false when the text is no such object or the visitor refused a field.
    template <typename Visitor> bool Object(Visitor&& visit) {
        if (!Take('{'))
            return false;
        if (Take('}'))
            return End();
        std::string key;
        do {
            if (!String(key) || !Take(':'))
                return false;
            // The look at the next character and from_chars in Integer both need the white space
            // gone.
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
        // A trailing comma has already failed in the loop, where String found no quote after it.
        return Take('}') && End();
    }

private:
    void SkipSpace() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n'))
            ++at_;
    }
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
    // Of 1.5 this takes the 1, and Object then fails on the point, where it wants a comma or a
    // brace. A number beyond 64 bits gives none.
    std::optional<std::int64_t> Integer() {
        std::int64_t value = 0;
        auto [end, error] = std::from_chars(text_.data() + at_, text_.data() + text_.size(), value);
        if (error != std::errc())
            return std::nullopt;
        at_ = static_cast<size_t>(end - text_.data());
        return value;
    }
    // Copies whole stretches up to the next quote or backslash. On false, out may hold part of the
    // string, so the caller must give up the line, as Object does.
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
                std::optional<char16_t> unit = CodeUnit();
                if (!unit)
                    return false;
                std::u16string units(1, *unit);
                // A character beyond the first plane comes as a pair of escapes.
                if (*unit >= 0xD800 && *unit <= 0xDBFF && text_.substr(at_).starts_with("\\u")) {
                    at_ += 2;
                    std::optional<char16_t> low = CodeUnit();
                    if (!low)
                        return false;
                    units += *low;
                }
                out += ToUtf8(units);
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    // The four hex digits of a "\\u" escape, after the "u".
    std::optional<char16_t> CodeUnit() {
        unsigned code = 0;
        if (at_ + 4 > text_.size())
            return std::nullopt;
        // from_chars stops without an error at a character that is no hex digit, as in 12g4, so
        // the end is checked too.
        auto [end, error] = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, code, 16);
        if (error != std::errc() || end != text_.data() + at_ + 4)
            return std::nullopt;
        at_ += 4;
        return static_cast<char16_t>(code);
    }

    std::string_view text_;
    size_t at_ = 0;
};

} // namespace

std::string TerminalText(std::string_view text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        Utf8Character c = NextCharacter(text, at);
        if (!c.code)
            AppendHex(out, "\\x", static_cast<unsigned char>(text[at]), 2);
        else if (*c.code == '\\')
            out += "\\\\";
        else if (*c.code < 0x80 && IsControl(*c.code))
            AppendHex(out, "\\x", *c.code, 2);
        else if (IsControl(*c.code))
            AppendHex(out, "\\u", *c.code, 4);
        else
            out.append(text.substr(at, c.length));
        at += c.length;
    }
    return out;
}

std::string_view JobKindName(JobKind kind) {
    return kind == JobKind::Backup ? "backup" : kind == JobKind::Restore ? "restore" : "none";
}

// ParseHistoryLine compares against these same words; one changed here alone would make it drop
// the records that carry it. A value outside the enum also ends as "failed".
std::string_view OutcomeName(JobOutcome outcome) {
    switch (outcome) {
    case JobOutcome::Succeeded:
        return "completed";
    case JobOutcome::Cancelled:
        return "cancelled";
    case JobOutcome::Interrupted:
        return "interrupted";
    case JobOutcome::Failed:
        break;
    }
    return "failed";
}

std::string LocalTimeText(std::int64_t unixSeconds) {
    LocalTime t = LocalTimeOf(unixSeconds);
    long offset = t.utcOffsetSeconds / 60;
    // The sign is kept apart from the hours, or an offset under an hour would lose it: -1800
    // seconds is -30 minutes and prints as -00:30.
    char sign = offset < 0 ? '-' : '+';
    offset = offset < 0 ? -offset : offset;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, sign, offset / 60, offset % 60);
    return text;
}

std::string HistoryLine(const JobRecord& r) {
    std::string line = "{";
    auto text = [&line](std::string_view key, std::string_view value) {
        if (line.size() > 1)
            line += ',';
        AppendJsonString(line, key);
        line += ':';
        AppendJsonString(line, value);
    };
    // Puts its comma without a check, so a text field must come first.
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

// The fields may come in any order, and of a repeated key the last value stays. An unknown key is
// passed over, but its value must still be a string or an integer, or the reader refuses the line.
std::optional<JobRecord> ParseHistoryLine(std::string_view line) {
    JobRecord record;
    std::string result;
    struct Field {
        std::string_view key;
        // One of the two pointers is set in each entry, which also fixes the type that the value
        // must have.
        std::string* text;
        std::int64_t* number;
    };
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
    unsigned seen = 0;
    bool read = FlatJsonReader(line).Object([&](std::string_view key, JsonValue&& value) {
        for (size_t i = 0; i < std::size(fields); ++i) {
            if (fields[i].key != key)
                continue;
            seen |= 1u << i;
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
    // Twelve fields make the full mask 0xFFF. A line that lacks one is dropped, so a field added
    // to the table makes lines written without it unreadable.
    if (!read || seen != (1u << std::size(fields)) - 1)
        return std::nullopt;
    if (result == "completed")
        record.outcome = JobOutcome::Succeeded;
    else if (result == "cancelled")
        record.outcome = JobOutcome::Cancelled;
    else if (result == "failed")
        record.outcome = JobOutcome::Failed;
    else if (result == "interrupted")
        record.outcome = JobOutcome::Interrupted;
    else
        return std::nullopt;
    return record;
}

std::string JobHistory::DefaultPath() {
    return UserStateFolder() + "/tidewell/history";
}

bool JobHistory::Append(const JobRecord& record) const {
    // A bare file name has no slash and a file in the root has it at 0; neither needs a folder
    // created.
    size_t slash = path_.rfind('/');
    if (slash != std::string::npos && slash > 0 && !CreateFolderTree(path_.substr(0, slash)))
        return false;
    return AppendRecordLine(path_, HistoryLine(record));
}

// A file that cannot be read gives an empty list, just as an empty history does. Lines that do not
// parse are left out before the limit applies, so they use up none of it.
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
    // With five records and a limit of 2 the first three go; a limit of 0 empties the list.
    if (last && records.size() > *last)
        records.erase(records.begin(), records.end() - static_cast<std::ptrdiff_t>(*last));
    return records;
}

} // namespace tidewell
