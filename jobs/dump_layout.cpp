/*
 * Cuts an SQL dump into a prologue, sections for tables, views and sequences, and an epilogue, by
 * byte offset and line number, and turns that layout into text and back. Feed holds a line that
 * starts between statements until it is whole, so that CapturedLine can look for client commands
 * and section comments; other bytes go straight to Step, which follows quotes, comments and
 * delimiters one character at a time. Where Step finds a statement over decides which lines are
 * held next. The phase moves only forward, from prologue to epilogue, and a problem is recorded
 * without stopping the scan. Finish comes last and once, as it moves the layout out.
 */
#include "dump_layout.h"

#include "text.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace tidewell {

namespace {

// Longer lines are statements' data, never a command or a section comment.
constexpr size_t kMaxCapturedLine = 4096;
// The head is a statement's text before its first bracket. It serves only to tell an INSERT or
// REPLACE, and whether VALUES stands right before the bracket, so a long statement without
// brackets need not be held whole.
constexpr size_t kMaxHead = 1024;

// Only the text is lowered, so the prefix must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && AsciiLower(text.substr(0, prefix.size())) == prefix;
}

// The client's DELIMITER command: the word, blanks, the new delimiter up to the next blank.
std::optional<std::string> DelimiterCommand(std::string_view line) {
    // Nothing is returned for a line that is no DELIMITER command, but an empty string for the
    // bare word, which CapturedLine reports as a problem. "DELIMITER ;;" gives ";;".
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return std::nullopt;
    line = line.substr(start);
    // "delimiter" has 9 characters, so line[9] is the first one after it: a blank or a tab makes
    // it the command, while "delimiters" is refused.
    if (!StartsWithNoCase(line, "delimiter") || (line.size() > 9 && line[9] != ' ' && line[9] != '\t'))
        return std::nullopt;
    std::string_view rest = TrimWhite(line.substr(9));
    return std::string(rest.substr(0, rest.find_first_of(" \t")));
}

// A name as the dump program quotes it in its comments: between backticks, an inner backtick doubled.
std::optional<std::string> QuotedName(std::string_view text) {
    if (text.size() < 2 || text.front() != '`' || text.back() != '`')
        return std::nullopt;
    std::string name;
    // The loop stays between the outer backticks. An inner one must be followed by a second that
    // is not the closing one: "`a``b`" gives a`b, while in "`a``" the backtick at i = 2 has only
    // the closing one after it (i + 2 = 4, the size), and the name is refused.
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '`') {
            if (i + 2 >= text.size() || text[i + 1] != '`')
                return std::nullopt;
            ++i;
        }
        name += text[i];
    }
    return name;
}

} // namespace

DumpScanner::DumpScanner() = default;

// Keeps the first problem only; later ones are often its consequences. The scan goes on, and a
// problem recorded here makes Finish leave the dump unrecognised.
void DumpScanner::Fail(std::string problem) {
    if (layout_.problem.empty())
        layout_.problem = std::move(problem);
}

// The bytes may be cut anywhere, even inside a line, an escape or a delimiter, because all that is
// half read lives in members between calls.
void DumpScanner::Feed(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        if (capturing_) {
            // While a line is held, offset_ and line_ stay at its start; they move once the line
            // is passed to Step or skipped as a client command.
            size_t newline = bytes.find('\n', i);
            size_t end = newline == std::string_view::npos ? bytes.size() : newline;
            captured_.append(bytes.substr(i, end - i));
            i = end;
            // Too long for a command or a section comment, so what is held is stepped through now
            // and the rest of the line follows directly. The held text has no line end in it, so
            // Step cannot begin a new capture during this loop.
            if (captured_.size() > kMaxCapturedLine) {
                capturing_ = false;
                previousWasDashes_ = false;
                std::string held = std::move(captured_);
                captured_.clear();
                for (char c : held)
                    Step(c);
            } else if (newline != std::string_view::npos) {
                ++i;
                capturing_ = false;
                // The line is moved out first, because CapturedLine ends by starting the capture
                // of the next line into the same members.
                std::string line = std::move(captured_);
                captured_.clear();
                CapturedLine(line, true);
            }
            continue;
        }
        // Inside a string, the bulk of a dump, only the quote, the escape and the line end matter.
        if (state_ == State::SingleQuote) {
            size_t stop = bytes.find_first_of("'\\\n", i);
            size_t end = stop == std::string_view::npos ? bytes.size() : stop;
            // The bytes skipped here never reach Step, so its work is done for them: the head
            // grows up to its limit and the offset advances. They hold no line end, so line_ needs
            // no change.
            if (headOpen_ && head_.size() < kMaxHead)
                head_.append(bytes.substr(i, std::min(end - i, kMaxHead - head_.size())));
            offset_ += end - i;
            i = end;
            if (i == bytes.size())
                break;
        }
        Step(bytes[i++]);
    }
}

// True also after a finished comment, since comments do not set pending_. Header lines are looked
// for only where this holds, so a string or a routine body containing "-- Table structure for
// table" starts no section.
bool DumpScanner::BetweenStatements() const {
    return state_ == State::Normal && !conditional_ && !pending_ && delimiterMatched_ == 0;
}

void DumpScanner::LineEnded() {
    if (BetweenStatements()) {
        capturing_ = true;
        capturedOffset_ = offset_;
    } else {
        // A "--" line counts only when the next line is a held one; a line that ends inside a
        // statement breaks the pair.
        previousWasDashes_ = false;
    }
}

// Called for whatever belongs to a statement. The first call since the last delimiter opens the
// statement and resets its head and counts; later calls change nothing.
void DumpScanner::Content() {
    if (pending_)
        return;
    pending_ = true;
    headOpen_ = true;
    head_.clear();
    insert_ = false;
    depth_ = 0;
    groups_ = 0;
}

void DumpScanner::EndStatement() {
    // Rows are counted only once the statement is complete, and go to the section open at that
    // time.
    if (insert_ && phase_ == Phase::Sections && !layout_.sections.empty())
        layout_.sections.back().rows += groups_;
    pending_ = false;
    headOpen_ = false;
    insert_ = false;
    conditional_ = false;
    depth_ = 0;
    groups_ = 0;
}

// Handles one character outside strings and comments. The delimiter is checked before all else, so
// it ends a statement inside a conditional comment too, and EndStatement then clears conditional_.
void DumpScanner::Code(char c) {
    if (c == delimiter_[delimiterMatched_]) {
        Content();
        if (++delimiterMatched_ == delimiter_.size()) {
            delimiterMatched_ = 0;
            EndStatement();
        }
        return;
    }
    if (delimiterMatched_ > 0) {
        delimiterMatched_ = 0;
        // The character that broke a partial match may begin a new one. The second call goes no
        // deeper, since delimiterMatched_ is 0 by then.
        if (c == delimiter_[0]) {
            Code(c);
            return;
        }
    }
    switch (c) {
    case '\'':
        Content();
        state_ = State::SingleQuote;
        break;
    case '"':
        Content();
        state_ = State::DoubleQuote;
        break;
    case '`':
        Content();
        state_ = State::Backtick;
        break;
    case '-':
        // A dash may begin a comment, so Content waits for the next characters: were it called
        // here, each comment line would open a statement and the line after it would not be held.
        // Inside a conditional comment no other comments are recognised.
        if (conditional_)
            Content();
        else
            state_ = State::Dash;
        break;
    case '/':
        if (conditional_)
            Content();
        else
            state_ = State::Slash;
        break;
    case '#':
        if (conditional_)
            Content();
        else
            state_ = State::LineComment;
        break;
    case '*':
        Content();
        if (conditional_)
            state_ = State::CondStar;
        break;
    case '(':
        Content();
        // Brackets in a conditional comment count neither as rows nor as depth.
        if (conditional_)
            break;
        if (depth_ == 0) {
            if (headOpen_) {
                headOpen_ = false;
                std::string_view head = TrimWhite(head_);
                bool insert = StartsWithNoCase(head, "insert") || StartsWithNoCase(head, "replace");
                // Step adds a character to the head after Code has seen it, so the head ends
                // before this bracket. For "INSERT INTO `t` VALUES (1),(2);" it ends in "values",
                // and the count goes from 0 to 2.
                bool columnList = head.size() < 6 || AsciiLower(head.substr(head.size() - 6)) != "values";
                insert_ = insert;
                // The column list of a complete INSERT is no row.
                groups_ = insert && columnList ? static_cast<std::uint64_t>(-1) : 0;
            }
            // With a column list the count starts at the largest value and wraps to 0 at that
            // list: "INSERT INTO `t` (`a`) VALUES (1),(2);" goes to 0, 1, 2. Brackets inside a row
            // are at depth 1 or more and are not counted.
            if (insert_)
                ++groups_;
        }
        ++depth_;
        break;
    case ')':
        Content();
        if (!conditional_ && depth_ > 0)
            --depth_;
        break;
    default:
        // The cast keeps bytes from 0x80 up, negative where char is signed, from passing for
        // blanks.
        if (static_cast<unsigned char>(c) > ' ')
            Content();
        break;
    }
}

void DumpScanner::Step(char c) {
    // Counted first, so that at a line end offset_ is already the start of the next line, which
    // LineEnded stores.
    ++offset_;
    switch (state_) {
    case State::Normal:
        Code(c);
        break;
    case State::Dash:
        state_ = State::Normal;
        if (c == '-') {
            state_ = State::DashDash;
        } else {
            Content();
            Code(c);
        }
        break;
    case State::DashDash:
        state_ = State::Normal;
        // "--" opens a comment only before a blank or a control character. A line end closes it at
        // once, while "--5" is code, whose 5 still has to go through Code.
        if (static_cast<unsigned char>(c) <= ' ') {
            if (c != '\n')
                state_ = State::LineComment;
        } else {
            Content();
            Code(c);
        }
        break;
    case State::Slash:
        state_ = State::Normal;
        if (c == '*') {
            state_ = State::SlashStar;
        } else {
            Content();
            Code(c);
        }
        break;
    case State::SlashStar:
        if (c == '!') {
            state_ = State::Normal;
            conditional_ = true;
            Content();
        } else if (c == 'M') {
            state_ = State::SlashStarM;
        } else {
            state_ = c == '*' ? State::BlockStar : State::BlockComment;
        }
        break;
    case State::SlashStarM:
        if (c == '!') {
            state_ = State::Normal;
            conditional_ = true;
            Content();
        } else {
            state_ = c == '*' ? State::BlockStar : State::BlockComment;
        }
        break;
    case State::CondStar:
        state_ = State::Normal;
        if (c == '/')
            conditional_ = false;
        else
            Code(c);
        break;
    case State::SingleQuote:
        // A doubled quote needs no case of its own: the first one closes the string and the second
        // opens it again before anything else is read.
        if (c == '\\')
            state_ = State::SingleEscape;
        else if (c == '\'')
            state_ = State::Normal;
        break;
    case State::SingleEscape:
        state_ = State::SingleQuote;
        break;
    case State::DoubleQuote:
        if (c == '\\')
            state_ = State::DoubleEscape;
        else if (c == '"')
            state_ = State::Normal;
        break;
    case State::DoubleEscape:
        state_ = State::DoubleQuote;
        break;
    case State::Backtick:
        if (c == '`')
            state_ = State::Normal;
        break;
    case State::LineComment:
        if (c == '\n')
            state_ = State::Normal;
        break;
    case State::BlockComment:
        if (c == '*')
            state_ = State::BlockStar;
        break;
    case State::BlockStar:
        if (c == '/')
            state_ = State::Normal;
        else if (c != '*')
            state_ = State::BlockComment;
        break;
    }
    if (headOpen_ && head_.size() < kMaxHead)
        head_ += c;
    // Comes after the switch, because a line end may just have closed a line comment, and
    // LineEnded must see the new state to hold the next line.
    if (c == '\n') {
        ++line_;
        LineEnded();
    }
}

void DumpScanner::CapturedLine(std::string_view line, bool ended) {
    std::string_view text = line;
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    // Copied now: stepping through the line end below moves both members on to the next line.
    std::uint64_t lineOffset = capturedOffset_;
    std::uint64_t lineNumber = line_;
    std::optional<std::string> delimiter = DelimiterCommand(text);
    // The sandbox line that newer dump programs write first is a command to the client as well.
    if (delimiter || TrimWhite(text) == "/*M!999999\\- enable the sandbox mode */") {
        // A command of the client, not SQL.
        if (delimiter && delimiter->empty())
            Fail("a DELIMITER command without a delimiter at line " + std::to_string(lineNumber));
        else if (delimiter)
            delimiter_ = *delimiter;
        // The line is not stepped through, so offset and line number are moved by hand. The size
        // is that of the line with its carriage return, or later offsets would be short by one.
        offset_ += line.size() + (ended ? 1 : 0);
        previousWasDashes_ = false;
        if (ended) {
            ++line_;
            LineEnded();
        }
        return;
    }
    // Called before the line is stepped through, while line_ still names this line.
    Header(text, lineOffset);
    if (phase_ == Phase::Prologue &&
        (text.starts_with("-- MariaDB dump ") || text.starts_with("-- MySQL dump ")))
        dumpComment_ = true;
    // Each held line that is not blank decides anew, so the mark has to be on the last of them; a
    // statement begun after it clears the flag.
    if (!TrimWhite(text).empty())
        layout_.completed = text.starts_with("-- Dump completed");
    for (char c : line)
        Step(c);
    if (ended)
        Step('\n');
    // Set after the stepping, in which LineEnded may clear it.
    previousWasDashes_ = text == "--";
    previousOffset_ = lineOffset;
    previousLine_ = lineNumber;
}

void DumpScanner::Header(std::string_view line, std::uint64_t lineOffset) {
    std::uint64_t lineNumber = line_;
    // A section comment stands between two lines "--"; the section starts at the first of them.
    std::uint64_t boundary = previousWasDashes_ ? previousOffset_ : lineOffset;
    std::uint64_t boundaryLine = previousWasDashes_ ? previousLine_ : lineNumber;
    // Gives nothing both when the prefix is missing and when the name cannot be read, but the
    // second case also records a problem.
    auto named = [&](std::string_view prefix) -> std::optional<std::string> {
        if (!line.starts_with(prefix))
            return std::nullopt;
        std::optional<std::string> name = QuotedName(line.substr(prefix.size()));
        if (!name)
            Fail("an unreadable name in the comment at line " + std::to_string(lineNumber));
        return name;
    };
    std::string where = " at line " + std::to_string(lineNumber);

    std::optional<std::string> sequence = named("-- Sequence structure for ");
    if (sequence) {
        if (phase_ == Phase::Epilogue) {
            Fail("a sequence after the routines" + where);
            return;
        }
        StartSection(DumpSection::Kind::Sequence, *sequence, boundary);
        layout_.sections.back().firstLine = boundaryLine;
        return;
    }
    std::optional<std::string> table = named("-- Table structure for table ");
    std::optional<std::string> view = table ? std::nullopt : named("-- Temporary table structure for view ");
    if (!table && !view)
        view = named("-- Temporary view structure for view ");
    if (table || view) {
        if (phase_ == Phase::Epilogue) {
            Fail("a table after the routines" + where);
            return;
        }
        StartSection(table ? DumpSection::Kind::Table : DumpSection::Kind::View, table ? *table : *view,
                     boundary);
        layout_.sections.back().firstLine = boundaryLine;
        return;
    }
    if (std::optional<std::string> data = named("-- Dumping data for table ")) {
        // StartSection sets the phase and adds a section together, so back() has an element here.
        // dataSeen_ makes a second data comment in one section a problem.
        bool fits = phase_ == Phase::Sections && layout_.sections.back().kind == DumpSection::Kind::Table &&
                    layout_.sections.back().name == *data && !dataSeen_;
        if (!fits)
            Fail("data for table `" + *data + "` outside its section" + where);
        else {
            layout_.sections.back().dataOffset = boundary;
            layout_.sections.back().dataFirstLine = boundaryLine;
        }
        dataSeen_ = true;
        return;
    }
    if (line.starts_with("-- Current Database: ")) {
        Fail("a dump of more than one database" + where);
        return;
    }
    // The first comment of the epilogue fixes where it starts; later ones, such as one for each
    // view, leave it alone.
    if (phase_ == Phase::Epilogue)
        return;
    if (line.starts_with("-- Dumping events for database ") ||
        line.starts_with("-- Dumping routines for database ") ||
        line.starts_with("-- Final view structure for view ")) {
        StartEpilogue(boundary, boundaryLine);
        return;
    }
    // The closing settings, in a dump without events, routines or views.
    if (line == "/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;") {
        // No "--" line belongs to this statement, so the epilogue starts at the line itself.
        StartEpilogue(lineOffset, lineNumber);
        return;
    }
    if (StartsWithNoCase(line, "use ") || StartsWithNoCase(line, "use`"))
        Fail("a USE statement" + where);
}

// The section is added even when a problem is found, since Header sets the first line on back()
// right after the call.
void DumpScanner::StartSection(DumpSection::Kind kind, std::string name, std::uint64_t at) {
    if (delimiter_ != ";")
        Fail("a section that starts under the delimiter " + delimiter_);
    for (const DumpSection& section : layout_.sections)
        if (section.name == name) {
            Fail("a second section for `" + name + "`");
            break;
        }
    // The previous section must be closed before the new one is added, as CloseSection works on
    // the last element.
    if (phase_ == Phase::Prologue)
        layout_.prologueLength = at;
    else
        CloseSection(at);
    phase_ = Phase::Sections;
    DumpSection section;
    section.kind = kind;
    section.name = std::move(name);
    section.offset = at;
    layout_.sections.push_back(std::move(section));
    dataSeen_ = false;
}

void DumpScanner::CloseSection(std::uint64_t at) {
    if (layout_.sections.empty())
        return;
    DumpSection& section = layout_.sections.back();
    section.length = at - section.offset;
    // 0 stands for no data comment, as data always comes after its section's start. The data then
    // begins at the section's end and is empty: a section from 100 to 400 gets the length 300 and
    // the data offset 400.
    if (section.dataOffset == 0) {
        section.dataOffset = at;
        section.dataFirstLine = line_;
    }
}

void DumpScanner::StartEpilogue(std::uint64_t at, std::uint64_t line) {
    if (delimiter_ != ";")
        Fail("routines that start under the delimiter " + delimiter_);
    if (phase_ == Phase::Prologue)
        layout_.prologueLength = at;
    else
        CloseSection(at);
    phase_ = Phase::Epilogue;
    layout_.epilogueOffset = at;
    layout_.epilogueFirstLine = line;
}

DumpLayout DumpScanner::Finish() {
    // A last line without a line end is still held and must be handled before the size and the
    // state are read.
    if (capturing_ && !captured_.empty()) {
        capturing_ = false;
        std::string line = std::move(captured_);
        captured_.clear();
        CapturedLine(line, false);
    }
    layout_.size = offset_;
    layout_.lines = line_;
    // A line comment may be left open, since a last "-- Dump completed" line without a line end
    // stops in that state. A statement without its delimiter counts as cut off.
    bool clean = (state_ == State::Normal || state_ == State::LineComment) && !conditional_ && !pending_;
    if (!clean) {
        layout_.completed = false;
        Fail("the file ends inside a statement, a string or a comment");
    }
    if (!dumpComment_)
        Fail("not a dump with the dump program's comments");
    if (phase_ == Phase::Prologue)
        Fail("no table sections");
    else if (phase_ == Phase::Sections)
        Fail("no routines or closing settings after the tables");
    // Must follow every check above, as each of them may still record a problem.
    layout_.recognised = layout_.problem.empty();
    return std::move(layout_);
}

DumpLayout ScanDump(std::string_view dump) {
    DumpScanner scanner;
    scanner.Feed(dump);
    return scanner.Finish();
}

std::size_t DumpLayout::Tables() const {
    return static_cast<std::size_t>(std::count_if(sections.begin(), sections.end(), [](const DumpSection& s) {
        return s.kind == DumpSection::Kind::Table;
    }));
}

namespace {

// ReadLayoutText refuses a text whose first line differs from this in any way.
constexpr std::string_view kLayoutMagic = "tidewell dump layout 1";

// Names and messages may hold any byte: blanks, line ends, '%' and control bytes are written as %XX.
std::string EscapeField(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // '%' is escaped itself, so each '%' in the result begins an escape: "a b%" becomes
        // "a%20b%25". Bytes from 0x80 up stay as they are.
        if (byte <= ' ' || byte == '%' || byte == 0x7f) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> UnescapeField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        unsigned value = 0;
        // Two digits must follow: for "%2", i + 2 = 2 reaches the size and the field is refused.
        if (i + 2 >= text.size())
            return std::nullopt;
        auto [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        // Checking the end refuses "%2x", where the conversion succeeds after a single digit.
        if (error != std::errc() || end != text.data() + i + 3)
            return std::nullopt;
        out += static_cast<char>(value);
        i += 2;
    }
    return out;
}

std::string_view KindName(DumpSection::Kind kind) {
    switch (kind) {
    case DumpSection::Kind::Sequence:
        return "sequence";
    case DumpSection::Kind::View:
        return "view";
    case DumpSection::Kind::Table:
        break;
    }
    return "table";
}

// Reads the blank-separated fields of one line, numbers first.
class FieldReader {
public:
    explicit FieldReader(std::string_view line) : rest_(line) {}
    std::optional<std::string_view> Word() {
        if (rest_.empty())
            return std::nullopt;
        // After the last word the rest is empty, also when one blank follows it; so "problem " is
        // read as the key and an empty text.
        size_t blank = rest_.find(' ');
        std::string_view word = rest_.substr(0, blank);
        rest_ = blank == std::string_view::npos ? std::string_view() : rest_.substr(blank + 1);
        return word;
    }
    bool Number(std::uint64_t& value) {
        std::optional<std::string_view> word = Word();
        if (!word || word->empty())
            return false;
        auto [end, error] = std::from_chars(word->data(), word->data() + word->size(), value);
        // The whole word must be digits and fit 64 bits; "12x" stops early and is refused.
        return error == std::errc() && end == word->data() + word->size();
    }
    // The rest of the line, one escaped field.
    std::optional<std::string> Text() {
        std::string_view text = rest_;
        rest_ = {};
        // EscapeField leaves no blank in a field, so one here means a damaged line or too many
        // fields.
        if (text.find(' ') != std::string_view::npos)
            return std::nullopt;
        return UnescapeField(text);
    }
    bool AtEnd() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

} // namespace

// The size is written before the sections, because the reader checks each of them against it, and
// a section's name comes last, because Text takes the rest of the line.
std::string LayoutText(const DumpLayout& layout) {
    auto n = [](std::uint64_t value) { return std::to_string(value); };
    std::string text(kLayoutMagic);
    text += '\n';
    text += "recognised " + n(layout.recognised ? 1 : 0) + "\n";
    text += "problem " + EscapeField(layout.problem) + "\n";
    text += "size " + n(layout.size) + "\n";
    text += "lines " + n(layout.lines) + "\n";
    text += "prologue " + n(layout.prologueLength) + "\n";
    text += "epilogue " + n(layout.epilogueOffset) + " " + n(layout.epilogueFirstLine) + "\n";
    text += "completed " + n(layout.completed ? 1 : 0) + "\n";
    for (const std::string& database : layout.databases)
        text += "database " + EscapeField(database) + "\n";
    for (const ByteRange& range : layout.ownDatabaseStatements)
        text += "own " + n(range.offset) + " " + n(range.length) + " " + n(range.firstLine) + " " +
                n(range.lines) + "\n";
    text += "database-problem " + EscapeField(layout.databaseProblem) + "\n";
    for (const DumpSection& section : layout.sections)
        text += "section " + std::string(KindName(section.kind)) + " " + n(section.offset) + " " +
                n(section.length) + " " + n(section.firstLine) + " " + n(section.dataOffset) + " " +
                n(section.dataFirstLine) + " " + n(section.rows) + " " + EscapeField(section.name) + "\n";
    text += "end\n";
    return text;
}

std::optional<DumpLayout> ReadLayoutText(std::string_view text) {
    DumpLayout layout;
    bool ended = false;
    bool first = true;
    while (!text.empty()) {
        size_t newline = text.find('\n');
        if (newline == std::string_view::npos)
            return std::nullopt; // cut short
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline + 1);
        // Nothing may follow the "end" line, and a text without that line is refused after the
        // loop.
        if (ended)
            return std::nullopt;
        if (first) {
            if (line != kLayoutMagic)
                return std::nullopt;
            first = false;
            continue;
        }
        FieldReader fields(line);
        std::optional<std::string_view> key = fields.Word();
        if (!key)
            return std::nullopt;
        std::uint64_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
        bool ok = true;
        if (*key == "end") {
            ended = true;
        } else if (*key == "recognised" || *key == "completed") {
            // A value stored from a bad line does no harm here or below: the whole layout is
            // dropped when ok is false.
            ok = fields.Number(a) && a <= 1;
            (*key == "recognised" ? layout.recognised : layout.completed) = a == 1;
        } else if (*key == "problem" || *key == "database-problem" || *key == "database") {
            std::optional<std::string> value = fields.Text();
            ok = value.has_value();
            if (ok && *key == "problem")
                layout.problem = std::move(*value);
            else if (ok && *key == "database-problem")
                layout.databaseProblem = std::move(*value);
            else if (ok)
                layout.databases.push_back(std::move(*value));
        } else if (*key == "size") {
            ok = fields.Number(layout.size);
        } else if (*key == "lines") {
            ok = fields.Number(layout.lines);
        } else if (*key == "prologue") {
            ok = fields.Number(layout.prologueLength);
        } else if (*key == "epilogue") {
            ok = fields.Number(layout.epilogueOffset) && fields.Number(layout.epilogueFirstLine);
        } else if (*key == "own") {
            ok = fields.Number(a) && fields.Number(b) && fields.Number(c) && fields.Number(d);
            layout.ownDatabaseStatements.push_back(ByteRange{a, b, c, d});
        } else if (*key == "section") {
            std::optional<std::string_view> kind = fields.Word();
            DumpSection section;
            ok = kind && fields.Number(a) && fields.Number(b) && fields.Number(c) && fields.Number(d) &&
                 fields.Number(e) && fields.Number(f);
            std::optional<std::string> name = ok ? fields.Text() : std::nullopt;
            ok = ok && name;
            if (ok) {
                if (*kind == "sequence")
                    section.kind = DumpSection::Kind::Sequence;
                else if (*kind == "view")
                    section.kind = DumpSection::Kind::View;
                else if (*kind != "table")
                    ok = false;
                section.offset = a;
                section.length = b;
                section.firstLine = c;
                section.dataOffset = d;
                section.dataFirstLine = e;
                section.rows = f;
                section.name = std::move(*name);
                // A section lies inside the file and its data inside the section.
                ok = ok && a + b >= a && a + b <= layout.size && d >= a && d <= a + b;
                layout.sections.push_back(std::move(section));
            }
        } else {
            return std::nullopt;
        }
        if (!ok || !fields.AtEnd())
            return std::nullopt;
    }
    if (!ended)
        return std::nullopt;
    return layout;
}

} // namespace tidewell
