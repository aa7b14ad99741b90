/*
 * Turns a choice of tables and object kinds into command-line words, dump options and sidecar
 * lines, and reads the words and the sidecar back. ParseTableList makes patterns from a list, and
 * SelectTables tests them against the database's names and splits those into included and ignored.
 * The ignored names then feed the option text and the view check, while ContentsOf records the
 * included ones. Lists are written with quoted names so that ParseTableList can read them again.
 * The functions share no state, and those that can reject their input explain it in an error text.
 */
#include "backup_selection.h"

#include "database_connection.h"
#include "option_files.h"
#include "text.h"

#include <algorithm>
#include <tuple>

namespace tidewell {

namespace {

// In UTF-8 the bytes after a character's first have the form 10xxxxxx: 0xA1 & 0xC0 is 0x80, while
// an ASCII byte such as 0x41 gives 0x40.
bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The length of the UTF-8 character at the front: "?" stands for a character, not a byte.
size_t CharacterLength(std::string_view text) {
    // Starting at 1 makes the walk move forward even when the text begins with a stray
    // continuation byte.
    size_t length = 1;
    while (length < text.size() && IsContinuationByte(text[length]))
        ++length;
    return length;
}

bool GlobMatches(std::string_view pattern, std::string_view name) {
    // The classic walk with one step back to the last "*": linear enough for names of at most 64 characters.
    size_t p = 0;
    // For "a*c" and "abcc", the star first takes nothing, then "b", after which "c" matches too
    // early with one character left; one more step back gives the star "bc" and the last "c"
    // completes the match.
    size_t n = 0;
    std::optional<size_t> starAt;
    size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // The star takes nothing at first: the pattern goes on behind it while the name stays
            // where it is.
            starAt = ++p;
            starName = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += CharacterLength(name.substr(n));
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (starAt) {
            // On a mismatch the last star takes one more whole character and the rest of the
            // pattern is tried again from there. Earlier stars need no second try.
            p = *starAt;
            starName += CharacterLength(name.substr(starName));
            n = starName;
        } else {
            return false;
        }
    }
    // Stars left over match the empty rest, so "shop*" accepts "shop". Anything else left in the
    // pattern means the name was too short.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool IsListSpace(char c) {
    return c == ' ' || c == '\t';
}

// A name in messages as the table lists take it, so that it can be copied into one.
std::u16string Quoted(std::string_view name) {
    return FromUtf8(QuoteIdentifier(name));
}

std::string YesNo(bool value) {
    return value ? "yes" : "no";
}

} // namespace

// A literal item is compared byte for byte, so a name that really contains "*" or "?" can be asked
// for.
bool TableNamePattern::Matches(std::string_view name) const {
    return literal ? name == text : GlobMatches(text, name);
}

std::optional<std::vector<TableNamePattern>> ParseTableList(std::string_view text, std::string& error) {
    std::vector<TableNamePattern> items;
    size_t at = 0;
    // The end position itself is allowed, so an empty text or one ending in a comma goes round
    // once more with an empty item, which is dropped. The step at the bottom then moves past the
    // end and stops the loop.
    while (at <= text.size()) {
        while (at < text.size() && IsListSpace(text[at]))
            ++at;
        TableNamePattern item;
        if (at < text.size() && (text[at] == '`' || text[at] == '"')) {
            char quote = text[at++];
            bool closed = false;
            while (at < text.size()) {
                // A doubled quote stands for one such character in the name: `a``b` reads as a`b.
                // A single one closes the name.
                if (text[at] == quote) {
                    if (at + 1 < text.size() && text[at + 1] == quote) {
                        item.text += quote;
                        at += 2;
                        continue;
                    }
                    closed = true;
                    ++at;
                    break;
                }
                item.text += text[at++];
            }
            if (!closed) {
                error = "a quoted table name is not closed: " + std::string(text);
                return std::nullopt;
            }
            // After the closing quote only blanks may come before the comma or the end, so a
            // misplaced quote is reported instead of being taken into a name.
            while (at < text.size() && IsListSpace(text[at]))
                ++at;
            if (at < text.size() && text[at] != ',') {
                error = "a comma must follow the quoted name " + std::string(1, quote) + item.text +
                        std::string(1, quote);
                return std::nullopt;
            }
            // An empty pair of quotes is an error, unlike a blank between two commas, which is
            // skipped further down.
            if (item.text.empty()) {
                error = "an empty table name";
                return std::nullopt;
            }
        } else {
            // A bare item runs to the next comma. Blanks inside it stay and those at its end go:
            // "my table , b" gives "my table" and "b".
            size_t comma = std::min(text.find(',', at), text.size());
            std::string_view bare = text.substr(at, comma - at);
            while (!bare.empty() && IsListSpace(bare.back()))
                bare.remove_suffix(1);
            item.text = std::string(bare);
            // Only bare text can become a pattern; the quoted branch leaves this flag at its
            // default.
            item.literal = bare.find_first_of("*?") == std::string_view::npos;
            at = comma;
        }
        // Blank items vanish, so "a,,b" gives two items.
        if (!item.text.empty())
            items.push_back(std::move(item));
        ++at; // past the comma, or past the end
    }
    // Reached by a text of nothing but blanks and commas. An empty result would otherwise read as
    // no restriction, which means every table.
    if (items.empty()) {
        error = "the table list names no table";
        return std::nullopt;
    }
    return items;
}

std::string QuotedTableList(std::span<const std::string> names) {
    // Names are quoted one by one, so a comma inside a name is not read as a separator.
    std::string list;
    for (const std::string& name : names) {
        if (!list.empty())
            list += ',';
        list += QuoteIdentifier(name);
    }
    return list;
}

std::string PatternListText(std::span<const TableNamePattern> patterns) {
    std::string list;
    for (const TableNamePattern& pattern : patterns) {
        if (!list.empty())
            list += ',';
        // Patterns stay bare, because quoting would turn their "*" into part of a name: the name
        // orders and the pattern log_* give `orders`,log_*.
        list += pattern.literal ? QuotedTableList(std::span(&pattern.text, 1)) : pattern.text;
    }
    return list;
}

std::string_view DumpPartsName(DumpParts parts) {
    switch (parts) {
    case DumpParts::StructureOnly:
        return "structure";
    case DumpParts::DataOnly:
        return "data";
    case DumpParts::StructureAndData:
        break;
    }
    return "structure,data";
}

std::optional<DumpParts> DumpPartsNamed(std::string_view name) {
    // Compares with what DumpPartsName writes, so both directions share one spelling. The match is
    // exact: "data,structure" finds nothing.
    for (DumpParts parts : {DumpParts::StructureAndData, DumpParts::StructureOnly, DumpParts::DataOnly})
        if (DumpPartsName(parts) == name)
            return parts;
    return std::nullopt;
}

// Writes only what departs from a full backup, so a selection of everything gives no words.
// SelectionFromArguments reads the same words, and a new switch has to be added to both.
std::vector<std::string> SelectionArguments(const BackupSelection& selection) {
    std::vector<std::string> words;
    if (!selection.tables.empty())
        words.insert(words.end(), {"--tables", PatternListText(selection.tables)});
    if (!selection.excluded.empty())
        words.insert(words.end(), {"--exclude-tables", PatternListText(selection.excluded)});
    if (selection.parts == DumpParts::StructureOnly)
        words.emplace_back("--no-data");
    if (selection.parts == DumpParts::DataOnly)
        words.emplace_back("--no-create-info");
    if (!selection.routines)
        words.emplace_back("--skip-routines");
    if (!selection.events)
        words.emplace_back("--skip-events");
    if (!selection.triggers)
        words.emplace_back("--skip-triggers");
    return words;
}

std::optional<BackupSelection> SelectionFromArguments(std::optional<std::string_view> tables,
                                                      std::optional<std::string_view> excluded,
                                                      std::span<const std::string> switches,
                                                      std::string& error) {
    BackupSelection selection;
    // Each tuple pairs an option's text with the list it fills in selection. An option that was
    // not given leaves its list empty, meaning no restriction, while one given with an empty text
    // is an error from ParseTableList.
    for (auto [text, list, option] : {std::tuple{tables, &selection.tables, "--tables"},
                                      std::tuple{excluded, &selection.excluded, "--exclude-tables"}}) {
        if (!text)
            continue;
        std::optional<std::vector<TableNamePattern>> items = ParseTableList(*text, error);
        if (!items) {
            error = std::string(option) + ": " + error;
            return std::nullopt;
        }
        *list = std::move(*items);
    }
    auto has = [&](std::string_view word) {
        return std::find(switches.begin(), switches.end(), word) != switches.end();
    };
    // Together they would ask for neither rows nor table definitions.
    if (has("--no-data") && has("--no-create-info")) {
        error = "--no-data and --no-create-info exclude each other";
        return std::nullopt;
    }
    selection.parts = has("--no-data")          ? DumpParts::StructureOnly
                      : has("--no-create-info") ? DumpParts::DataOnly
                                                : DumpParts::StructureAndData;
    selection.routines = !has("--skip-routines");
    selection.events = !has("--skip-events");
    selection.triggers = !has("--skip-triggers");
    return selection;
}

// Judges the request, not its outcome: "--tables *" is not the whole database here, although
// ContentsOf records it as all when it leaves nothing out.
bool BackupSelection::WholeDatabase() const {
    return tables.empty() && excluded.empty() && parts == DumpParts::StructureAndData && routines && events &&
           triggers;
}

// Looks only at the ignored names, so a name that was in neither list counts as included.
bool TableSelection::Includes(std::string_view name) const {
    return std::find(ignored.begin(), ignored.end(), name) == ignored.end();
}

std::optional<TableSelection> SelectTables(const BackupSelection& selection,
                                           std::span<const std::string> objects, std::u16string& error) {
    // A name or pattern asked for by name that finds nothing is a mistake, never a silently smaller backup.
    for (const TableNamePattern& pattern : selection.tables) {
        // Only the requested tables are checked this way. An exclusion that matches nothing is
        // accepted, since it cannot make the backup smaller.
        if (std::none_of(objects.begin(), objects.end(),
                         [&](const std::string& name) { return pattern.Matches(name); })) {
            error = pattern.literal ? u"在数据库中未找到表 " + Quoted(pattern.text) + u"!"
                                    : u"没有与 " + Quoted(pattern.text) + u" 匹配的表!";
            return std::nullopt;
        }
    }
    auto any = [](const std::vector<TableNamePattern>& patterns, const std::string& name) {
        return std::any_of(patterns.begin(), patterns.end(),
                           [&](const TableNamePattern& pattern) { return pattern.Matches(name); });
    };
    TableSelection result;
    for (const std::string& name : objects) {
        // Exclusion wins over inclusion: with log_* requested and log_old excluded, log_new is in
        // and log_old is out. Without requested tables every name starts as in.
        bool in = (selection.tables.empty() || any(selection.tables, name)) && !any(selection.excluded, name);
        (in ? result.included : result.ignored).push_back(name);
    }
    // A database without objects passes with both lists empty. The error is for a selection that
    // excludes everything there is.
    if (result.included.empty() && !objects.empty()) {
        error = u"未选择要备份的表!";
        return std::nullopt;
    }
    return result;
}

std::optional<std::u16string> ViewMissingItsTables(std::string_view database,
                                                   std::span<const CatalogTable> tables,
                                                   const BackupSelection& selection,
                                                   const TableSelection& chosen) {
    // A data-only dump writes no view definitions, and when nothing was left out no view can lack
    // a table.
    if (selection.parts == DumpParts::DataOnly || chosen.ignored.empty())
        return std::nullopt;
    // Views are searched as text for the quoted form, such as `shop`.`orders`. The closing
    // backtick keeps orders from being found in `orders_old`. The first match is reported and ends
    // the search.
    std::string schema = QuoteIdentifier(database) + ".";
    for (const CatalogTable& view : tables) {
        if (!view.view || !chosen.Includes(view.name))
            continue;
        for (const std::string& left : chosen.ignored) {
            if (view.viewDefinition.find(schema + QuoteIdentifier(left)) != std::string::npos)
                return u"视图 " + Quoted(view.name) + u" 用到未选择的表 " + Quoted(left) +
                       u", 请一并选择该表或不选择该视图!";
        }
    }
    return std::nullopt;
}

// The dump program leaves out routines and events unless asked but writes triggers unless told not
// to, hence the opposite tests. A full selection gives "--routines --events".
std::string DumpContentOptions(const BackupSelection& selection) {
    std::string options;
    auto add = [&](std::string_view option) {
        if (!options.empty())
            options += ' ';
        options += option;
    };
    if (selection.routines)
        add("--routines");
    if (selection.events)
        add("--events");
    if (!selection.triggers)
        add("--skip-triggers");
    if (selection.parts == DumpParts::StructureOnly)
        add("--no-data");
    if (selection.parts == DumpParts::DataOnly)
        add("--no-create-info");
    return options;
}

std::string IgnoredTablesOptionText(std::string_view database, std::span<const std::string> ignored) {
    // With nothing to ignore the text is empty, without even the section header.
    if (ignored.empty())
        return {};
    // The dump program compares "database.table" as one string, so a dot inside either name is harmless.
    std::string text = "[mysqldump]\n";
    for (const std::string& name : ignored)
        text += "ignore-table=" + QuotedOptionValue(std::string(database) + "." + name) + "\n";
    return text;
}

BackupContents ContentsOf(const BackupSelection& selection, const TableSelection& tables) {
    BackupContents contents;
    // Tests the tables actually left out, not the patterns, so a list that happens to match
    // everything still counts as the whole database.
    if (tables.ignored.empty() && selection.parts == DumpParts::StructureAndData && selection.routines &&
        selection.events && selection.triggers) {
        contents.known = BackupContents::Known::All;
        return contents;
    }
    contents.known = BackupContents::Known::Part;
    // Keeps the names found at the time of the backup, since a pattern could match other tables
    // later.
    contents.tables = tables.included;
    contents.parts = selection.parts;
    contents.routines = selection.routines;
    contents.events = selection.events;
    contents.triggers = selection.triggers;
    return contents;
}

std::string ContentsSidecarLines(const BackupContents& contents) {
    switch (contents.known) {
    case BackupContents::Known::Unknown:
        return {};
    case BackupContents::Known::All:
        return "\r\nContents=all";
    case BackupContents::Known::Part:
        break;
    }
    // Each line brings its line break in front, so the text can be appended to a sidecar whose
    // last line has none. ReadBackupContents looks for these same keys.
    return "\r\nContents=part\r\nTables=" + QuotedTableList(contents.tables) +
           "\r\nParts=" + std::string(DumpPartsName(contents.parts)) +
           "\r\nRoutines=" + YesNo(contents.routines) + "\r\nEvents=" + YesNo(contents.events) +
           "\r\nTriggers=" + YesNo(contents.triggers);
}

// Goes through the sidecar once and skips keys it does not know. Keys are compared without regard
// to case, values exactly, and a repeated key overrides the earlier one.
BackupContents ReadBackupContents(std::string_view sidecar) {
    BackupContents contents;
    std::optional<std::string_view> tables;
    bool part = false;
    size_t at = 0;
    while (at < sidecar.size()) {
        size_t end = std::min(sidecar.find('\n', at), sidecar.size());
        std::string_view line = sidecar.substr(at, end - at);
        size_t next = end + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        size_t equals = line.find('=');
        // A line without "=" is taken as all key, with an empty value.
        std::string key = AsciiLower(line.substr(0, std::min(equals, line.size())));
        std::string_view value =
            equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
        if (key == "contents") {
            // Part is only noted here, because the state becomes Part after the table list has
            // been read successfully. Any value other than "all" or "part" stays unknown.
            contents.known = value == "all" ? BackupContents::Known::All : BackupContents::Known::Unknown;
            part = value == "part";
        } else if (key == "tables") {
            // A name in backticks may hold a line break: the list runs to the first one outside them.
            size_t start = at + equals + 1;
            // A doubled backtick inside a name flips this twice and so leaves it as it was.
            bool inside = false;
            size_t stop = start;
            for (; stop < sidecar.size(); ++stop) {
                if (sidecar[stop] == '`')
                    inside = !inside;
                else if (!inside && (sidecar[stop] == '\r' || sidecar[stop] == '\n'))
                    break;
            }
            tables = sidecar.substr(start, stop - start);
            // Goes on after the list's own line end. The end found above may lie inside a quoted
            // name, whose remainder would then be read as further keys.
            next = std::min(sidecar.find('\n', stop), sidecar.size()) + 1;
        } else if (key == "parts") {
            // An unrecognised value falls back to structure and data.
            contents.parts = DumpPartsNamed(value).value_or(DumpParts::StructureAndData);
        } else if (key == "routines" || key == "events" || key == "triggers") {
            (key == "routines" ? contents.routines
             : key == "events" ? contents.events
                               : contents.triggers) = value != "no";
        }
        at = next;
    }
    // Without "Contents=part" the other keys say nothing reliable, so a fresh object carries over
    // only the known state.
    if (!part) {
        BackupContents whole;
        whole.known = contents.known;
        return whole;
    }
    std::string error;
    // A missing or empty list means no tables, as for an empty database. ParseTableList would
    // reject the empty text, so it is not called.
    std::optional<std::vector<TableNamePattern>> names =
        tables && !tables->empty() ? ParseTableList(*tables, error) : std::vector<TableNamePattern>();
    // A list that does not read is no statement of what the backup holds.
    if (!names)
        return BackupContents{};
    contents.known = BackupContents::Known::Part;
    // Only the text is kept, because the lines written by ContentsSidecarLines hold names and no
    // patterns.
    for (TableNamePattern& name : *names)
        contents.tables.push_back(std::move(name.text));
    return contents;
}

std::string DescribeContents(const BackupContents& contents) {
    switch (contents.known) {
    case BackupContents::Known::Unknown:
        return "unknown (the sidecar does not say; it may hold the whole database or a part)";
    case BackupContents::Known::All:
        return "the whole database";
    case BackupContents::Known::Part:
        break;
    }
    // Tables `a` and `b` without events give "PART of the database: 2 tables and views (`a`,`b`),
    // without events".
    std::string text = "PART of the database: " + std::to_string(contents.tables.size()) +
                       " tables and views (" + QuotedTableList(contents.tables) + ")";
    if (contents.parts == DumpParts::StructureOnly)
        text += ", structure only";
    if (contents.parts == DumpParts::DataOnly)
        text += ", data only";
    for (auto [included, name] :
         {std::pair{contents.routines, "routines"}, std::pair{contents.events, "events"},
          std::pair{contents.triggers, "triggers"}})
        if (!included)
            text += std::string(", without ") + name;
    return text;
}

} // namespace tidewell
