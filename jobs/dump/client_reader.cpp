#include "client_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <vector>

namespace tidewell {

namespace {

// The client's idea of white space: blank, tab, line end, vertical tab, form feed, carriage return.
constexpr bool IsSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

std::string LowerCopy(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = Lower(c);
    return out;
}

struct CommandName {
    std::string_view name;
    char letter;
    bool takesParameters;
};

// The client's own commands, by name and by their backslash letter.
constexpr std::array<CommandName, 24> kCommands{{
    {"?", '?', true},       {"clear", 'c', false},   {"connect", 'r', true},   {"delimiter", 'd', true},
    {"edit", 'e', false},   {"ego", 'G', false},     {"exit", 'q', false},     {"go", 'g', false},
    {"help", 'h', true},    {"nopager", 'n', false}, {"notee", 't', false},    {"nowarning", 'w', false},
    {"pager", 'P', true},   {"print", 'p', false},   {"prompt", 'R', true},    {"quit", 'q', false},
    {"rehash", '#', false}, {"source", '.', true},   {"status", 's', false},   {"system", '!', true},
    {"tee", 'T', true},     {"use", 'u', true},      {"warnings", 'W', false}, {"charset", 'C', true},
}};

const CommandName* CommandByLetter(char letter) {
    for (const CommandName& command : kCommands)
        if (command.letter == letter)
            return &command;
    return nullptr;
}

// The argument of a command as the client reads it: blanks skipped, then a quoted word up to its closing
// quote or a plain word up to the next blank.
std::string CommandArgument(std::string_view rest) {
    size_t at = 0;
    while (at < rest.size() && IsSpace(static_cast<unsigned char>(rest[at])))
        ++at;
    rest.remove_prefix(at);
    if (rest.empty())
        return {};
    char quote = rest.front();
    if (quote == '\'' || quote == '"' || quote == '`') {
        size_t close = rest.find(quote, 1);
        return std::string(
            rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    size_t end = 0;
    while (end < rest.size() && !IsSpace(static_cast<unsigned char>(rest[end])))
        ++end;
    return std::string(rest.substr(0, end));
}

// Bytes that need a look in code outside strings and comments, and inside a single-quoted string.
constexpr std::array<bool, 256> CodeSpecials() {
    std::array<bool, 256> table{};
    for (unsigned char c : std::string_view("\\#-/*'\"`()"))
        table[c] = true;
    return table;
}
constexpr std::array<bool, 256> kCodeSpecial = CodeSpecials();

// The first line end in [0, size) (size when there is none), and whether a NUL byte comes before it: one pass
// for both, sixteen bytes at a time.
size_t LineEnd(const char* data, size_t size, bool& nul) {
    size_t i = 0;
#ifdef __SSE2__
    const __m128i lineEnd = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= size; i += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        int hits =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lineEnd), _mm_cmpeq_epi8(bytes, zero)));
        if (hits != 0) {
            i += static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
            break;
        }
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == '\n')
            return i;
        if (data[i] == '\0') {
            nul = true;
            const void* found = std::memchr(data + i, '\n', size - i);
            return found ? static_cast<size_t>(static_cast<const char*>(found) - data) : size;
        }
    }
    return size;
}

// The first quote or backslash in [from, end), eight bytes at a time: the inside of the strings that make up
// most of a dump.
size_t QuoteOrBackslash(const char* data, size_t from, size_t end, char quote) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    const std::uint64_t kQuotes = kOnes * static_cast<unsigned char>(quote);
    constexpr std::uint64_t kBackslashes = kOnes * '\\';
    size_t i = from;
    for (; i + 8 <= end; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        std::uint64_t q = word ^ kQuotes;
        std::uint64_t b = word ^ kBackslashes;
        std::uint64_t hit = ((q - kOnes) & ~q) | ((b - kOnes) & ~b);
        if (hit & kHighs) {
            // Little-endian: the lowest flagged byte is the first match (a borrow only runs upwards).
            return i + static_cast<size_t>(__builtin_ctzll(hit & kHighs) / 8);
        }
    }
    while (i < end && data[i] != quote && data[i] != '\\')
        ++i;
    return i;
}

// The server's names of sql_mode parts; a mode with another name is refused.
constexpr std::array<std::string_view, 35> kModeNames{"REAL_AS_FLOAT",
                                                      "PIPES_AS_CONCAT",
                                                      "ANSI_QUOTES",
                                                      "IGNORE_SPACE",
                                                      "IGNORE_BAD_TABLE_OPTIONS",
                                                      "ONLY_FULL_GROUP_BY",
                                                      "NO_UNSIGNED_SUBTRACTION",
                                                      "NO_DIR_IN_CREATE",
                                                      "POSTGRESQL",
                                                      "ORACLE",
                                                      "MSSQL",
                                                      "DB2",
                                                      "MAXDB",
                                                      "NO_KEY_OPTIONS",
                                                      "NO_TABLE_OPTIONS",
                                                      "NO_FIELD_OPTIONS",
                                                      "MYSQL323",
                                                      "MYSQL40",
                                                      "ANSI",
                                                      "NO_AUTO_VALUE_ON_ZERO",
                                                      "NO_BACKSLASH_ESCAPES",
                                                      "STRICT_TRANS_TABLES",
                                                      "STRICT_ALL_TABLES",
                                                      "NO_ZERO_IN_DATE",
                                                      "NO_ZERO_DATE",
                                                      "ALLOW_INVALID_DATES",
                                                      "ERROR_FOR_DIVISION_BY_ZERO",
                                                      "TRADITIONAL",
                                                      "NO_AUTO_CREATE_USER",
                                                      "HIGH_NOT_PRECEDENCE",
                                                      "NO_ENGINE_SUBSTITUTION",
                                                      "PAD_CHAR_TO_FULL_LENGTH",
                                                      "EMPTY_STRING_IS_NULL",
                                                      "SIMULTANEOUS_ASSIGNMENT",
                                                      "TIME_ROUND_FRACTIONAL"};

// The modes that stand for several parts, ANSI_QUOTES among them.
constexpr std::array<std::string_view, 7> kAnsiQuotesModes{"ANSI_QUOTES", "ANSI",  "ORACLE",    "DB2",
                                                           "MSSQL",       "MAXDB", "POSTGRESQL"};

// The server version that /*!NNNNN */ comments are compared with.
constexpr unsigned long kServerVersion = 101119;

// One token of a SET statement as the server reads it.
struct Token {
    enum class Kind { Word, String, UserVariable, SystemVariable, Punctuation, End };
    Kind kind = Kind::End;
    std::string text;
};

// The server's reading of the text the client sends, as far as a SET statement needs it: version comments
// opened or skipped, strings unescaped as the session's quoting says.
class SetTokens {
public:
    SetTokens(std::string_view text, ClientQuoting quoting) : text_(text), quoting_(quoting) {}

    bool Unreadable() const { return unreadable_; }

    Token Next() {
        SkipSpaceAndComments();
        Token token;
        if (at_ >= text_.size())
            return token;
        char c = text_[at_];
        if (c == '\'' || (c == '"' && !quoting_.ansiQuotes)) {
            token.kind = Token::Kind::String;
            token.text = Quoted(c);
        } else if (c == '`' || c == '"') {
            token.kind = Token::Kind::Word;
            token.text = Quoted(c);
        } else if (c == '@') {
            ++at_;
            bool system = at_ < text_.size() && text_[at_] == '@';
            if (system) {
                ++at_;
                token.kind = Token::Kind::SystemVariable;
                token.text = LowerCopy(Word());
                // @@session.sql_mode, @@local.sql_mode, @@global.sql_mode
                if (at_ < text_.size() && text_[at_] == '.') {
                    ++at_;
                    token.text += "." + LowerCopy(Word());
                }
            } else {
                token.kind = Token::Kind::UserVariable;
                char q = at_ < text_.size() ? text_[at_] : 0;
                token.text = LowerCopy(q == '\'' || q == '"' || q == '`' ? Quoted(q) : Word());
            }
        } else if (IsWordByte(c)) {
            token.kind = Token::Kind::Word;
            token.text = LowerCopy(Word());
        } else {
            token.kind = Token::Kind::Punctuation;
            if (c == ':' && at_ + 1 < text_.size() && text_[at_ + 1] == '=') {
                token.text = ":=";
                at_ += 2;
            } else {
                token.text = std::string(1, c);
                ++at_;
            }
        }
        return token;
    }

private:
    static bool IsWordByte(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '$' || static_cast<unsigned char>(c) >= 0x80;
    }

    std::string Word() {
        size_t start = at_;
        while (at_ < text_.size() && IsWordByte(text_[at_]))
            ++at_;
        return std::string(text_.substr(start, at_ - start));
    }

    std::string Quoted(char quote) {
        std::string out;
        ++at_;
        while (at_ < text_.size()) {
            char c = text_[at_++];
            if (c == quote) {
                if (at_ < text_.size() && text_[at_] == quote) {
                    out += quote;
                    ++at_;
                    continue;
                }
                return out;
            }
            if (c == '\\' && quote != '`' && !quoting_.noBackslashEscapes && at_ < text_.size()) {
                out += text_[at_++];
                continue;
            }
            out += c;
        }
        unreadable_ = true;
        return out;
    }

    void SkipSpaceAndComments() {
        while (at_ < text_.size()) {
            char c = text_[at_];
            if (IsSpace(static_cast<unsigned char>(c))) {
                ++at_;
            } else if (c == '*' && at_ + 1 < text_.size() && text_[at_ + 1] == '/' && open_ > 0) {
                --open_;
                at_ += 2;
            } else if (text_.substr(at_).starts_with("/*!") || text_.substr(at_).starts_with("/*M!")) {
                at_ += text_[at_ + 2] == '!' ? 3 : 4;
                size_t digits = at_;
                while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9' && at_ - digits < 6)
                    ++at_;
                unsigned long version =
                    digits == at_ ? 0 : std::stoul(std::string(text_.substr(digits, at_ - digits)));
                if (version <= kServerVersion) {
                    ++open_;
                } else {
                    size_t close = text_.find("*/", at_);
                    at_ = close == std::string_view::npos ? text_.size() : close + 2;
                }
            } else if (text_.substr(at_).starts_with("/*")) {
                size_t close = text_.find("*/", at_ + 2);
                at_ = close == std::string_view::npos ? text_.size() : close + 2;
            } else {
                return;
            }
        }
    }

    std::string_view text_;
    ClientQuoting quoting_;
    size_t at_ = 0;
    int open_ = 0;
    bool unreadable_ = false;
};

} // namespace

std::optional<ClientQuoting> QuotingOfSqlMode(std::string_view mode) {
    ClientQuoting quoting;
    if (mode.empty())
        return quoting;
    size_t start = 0;
    while (start <= mode.size()) {
        size_t comma = mode.find(',', start);
        std::string_view part =
            mode.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        bool known = false;
        for (std::string_view name : kModeNames)
            known = known || EqualNoCase(part, name);
        if (!known)
            return std::nullopt;
        if (EqualNoCase(part, "NO_BACKSLASH_ESCAPES"))
            quoting.noBackslashEscapes = true;
        for (std::string_view name : kAnsiQuotesModes)
            if (EqualNoCase(part, name))
                quoting.ansiQuotes = true;
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return quoting;
}

ClientReader::ClientReader(ClientEvents& events, std::size_t keptText)
    : events_(events), keptText_(keptText) {
    codeStop_ = kCodeSpecial;
    codeStop_[static_cast<unsigned char>(delimiter_[0])] = true;
}

ClientReader::ClientReader(ClientEvents& events, PartStart start, std::size_t keptText)
    : ClientReader(events, keptText) {
    part_ = true;
    lineOffset_ = start.offset;
    statementOffset_ = start.offset - 1;
    statementLine_ = 0;
}

bool ClientReader::PartReadAlike() const {
    return part_ && !partGuessed_ && !stopped_ && unmodelled_.empty() && delimiter_ == ";" &&
           quoting_ == ClientQuoting{};
}

bool ClientReader::AtPartStart(std::uint64_t offset) const {
    return carry_.empty() && !carryNul_ && delimiter_ == ";" && quoting_ == ClientQuoting{} && AtRest() &&
           !conditional_ && !stopped_ && unmodelled_.empty() && lineOffset_ == offset && offset > 0 &&
           statementOffset_ == offset - 1 && line_ > 1 && statementLine_ == line_ - 1 && text_.empty() &&
           textComplete_ && depth_ == 0 && groups_ == 0;
}

void ClientReader::GoOnAfter(const ClientReader& part) {
    // The part's lines count from 1 where this reader's line_ stands.
    const std::uint64_t lineBase = line_ - 1;
    carry_ = part.carry_;
    carryNul_ = part.carryNul_;
    quote_ = part.quote_;
    comment_ = part.comment_;
    conditional_ = part.conditional_;
    held_ = part.held_;
    lineOffset_ = part.lineOffset_;
    line_ = part.line_ + lineBase;
    statementOffset_ = part.statementOffset_;
    statementLine_ = part.statementLine_ + lineBase;
    text_ = part.text_;
    textComplete_ = part.textComplete_;
    depth_ = part.depth_;
    groups_ = part.groups_;
    for (const auto& [name, quoting] : part.variables_)
        variables_[name] = quoting;
}

bool ClientReader::AtRest() const {
    return !held_ && quote_ == 0 && !comment_;
}

void ClientReader::Unmodel(std::string why) {
    partGuessed_ = true;
    if (unmodelled_.empty())
        unmodelled_ = std::move(why) + " at line " + std::to_string(line_);
}

void ClientReader::Feed(std::string_view bytes) {
    while (!bytes.empty()) {
        if (stopped_) {
            // The client reads no further; the rest is only counted.
            lineOffset_ += bytes.size();
            line_ += static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
            return;
        }
        bool nul = false;
        size_t end = LineEnd(bytes.data(), bytes.size(), nul);
        carryNul_ = carryNul_ || nul;
        if (end == bytes.size()) {
            carry_.append(bytes);
            return;
        }
        if (carry_.empty()) {
            Line(bytes.substr(0, end), true, carryNul_);
        } else {
            // The held line keeps its buffer: a dump's lines are long, and one allocation serves them all.
            carry_.append(bytes.substr(0, end));
            Line(carry_, true, carryNul_);
            carry_.clear();
        }
        carryNul_ = false;
        bytes.remove_prefix(end + 1);
    }
}

void ClientReader::Finish() {
    if (!carry_.empty()) {
        if (stopped_)
            lineOffset_ += carry_.size();
        else
            Line(carry_, false, carryNul_);
        carry_.clear();
    }
    if (held_ && !stopped_)
        Emit(lineOffset_);
}

void ClientReader::Line(std::string_view line, bool ended, bool nul) {
    std::uint64_t next = lineOffset_ + line.size() + (ended ? 1 : 0);
    // Without --binary-mode the client refuses a line with a NUL byte and stops.
    if (nul) {
        stopped_ = true;
    } else {
        if (AtRest())
            events_.LineAtRest(lineOffset_, line_, line);
        if (!held_ && quote_ == 0 && !comment_ && NamedCommand(line)) {
            // A command takes its whole line.
        } else {
            AddLine(line);
        }
    }
    if (stopped_ && stoppedLine_ == 0)
        stoppedLine_ = line_;
    lineOffset_ = next;
    if (ended)
        ++line_;
}

bool ClientReader::NamedCommand(std::string_view line) {
    size_t start = 0;
    while (start < line.size() && IsSpace(static_cast<unsigned char>(line[start])))
        ++start;
    std::string_view rest = line.substr(start);
    // A line that holds \g or the delimiter is SQL, unless it is a DELIMITER command.
    bool delimiterCommand = rest.size() >= 9 && EqualNoCase(rest.substr(0, 9), "delimiter");
    if (rest.find("\\g") != std::string_view::npos ||
        (rest.find(delimiter_) != std::string_view::npos && !delimiterCommand))
        return false;
    size_t wordEnd = rest.find_first_of(" \t");
    std::string_view word = rest.substr(0, wordEnd);
    std::string_view arguments =
        wordEnd == std::string_view::npos ? std::string_view() : rest.substr(wordEnd);
    bool hasArguments = false;
    for (char c : arguments)
        hasArguments = hasArguments || !IsSpace(static_cast<unsigned char>(c));
    for (const CommandName& command : kCommands) {
        if (!EqualNoCase(word, command.name) || (hasArguments && !command.takesParameters))
            continue;
        ClientCommand found;
        found.word = std::string(command.name);
        found.argument = CommandArgument(arguments);
        found.offset = lineOffset_ + start;
        found.line = line_;
        if (command.letter == 'd')
            SetDelimiter(found.argument);
        else if (command.letter == 'q')
            stopped_ = true;
        events_.Command(found);
        statementOffset_ = lineOffset_ + line.size() + 1;
        statementLine_ = line_ + 1;
        return true;
    }
    return false;
}

void ClientReader::SetDelimiter(const std::string& argument) {
    partGuessed_ = true;
    if (argument.empty() || argument.find('\\') != std::string::npos)
        Unmodel("a DELIMITER command the client refuses");
    else
        delimiter_ = argument;
    codeStop_ = kCodeSpecial;
    codeStop_[static_cast<unsigned char>(delimiter_[0])] = true;
}

void ClientReader::Keep(std::string_view text) {
    if (text_.size() >= keptText_) {
        textComplete_ = textComplete_ && text.empty();
        return;
    }
    size_t room = keptText_ - text_.size();
    if (text.size() > room) {
        textComplete_ = false;
        text = text.substr(0, room);
    }
    text_.append(text);
}

void ClientReader::Emit(std::uint64_t end) {
    // The client trims blanks and control bytes from a statement's end, and sends nothing when no other
    // byte is left.
    bool blank = textComplete_;
    for (size_t i = 0; blank && i < text_.size(); ++i) {
        auto c = static_cast<unsigned char>(text_[i]);
        blank = c <= ' ' || c == 0x7f || c == 0xff;
    }
    if (blank) {
        Forget();
        return;
    }
    ClientStatement statement;
    statement.offset = statementOffset_;
    statement.end = end;
    statement.firstLine = statementLine_;
    statement.lastLine = line_;
    statement.text = text_;
    statement.textComplete = textComplete_;
    statement.groups = groups_;
    events_.Statement(statement);
    FollowSqlMode(text_);
    if (!textComplete_ && text_.size() >= 3 && EqualNoCase(std::string_view(text_).substr(0, 3), "set"))
        Unmodel("a SET statement too long to follow");
    Forget();
}

void ClientReader::Forget() {
    text_.clear();
    textComplete_ = true;
    held_ = false;
    depth_ = 0;
    groups_ = 0;
}

// The client's own reading of one line, character by character, exactly in the order of its tests: a
// backslash, the delimiter, a comment to the line's end, the start and end of /* */, then a character of the
// statement (which opens and closes /*! */ and strings).
void ClientReader::AddLine(std::string_view line) {
    // The client forgets an open /*! at every line's start (and nowhere else, not at a delimiter).
    conditional_ = false;
    const char* data = line.data();
    const size_t size = line.size();
    size_t out = 0;      // characters of this line added to the statement so far
    size_t keptFrom = 0; // where the run of characters still to be kept begins
    bool keeping = false;
    auto at = [&](size_t i) -> char { return i < size ? data[i] : '\0'; };
    auto flush = [&](size_t upTo) {
        if (keeping && upTo > keptFrom)
            Keep(line.substr(keptFrom, upTo - keptFrom));
        keeping = false;
    };
    // Adds the characters [i, i + n) to the statement.
    auto add = [&](size_t i, size_t n) {
        held_ = true;
        if (!keeping) {
            keeping = true;
            keptFrom = i;
        }
        out += n;
    };

    size_t i = 0;
    for (; i < size; ++i) {
        // Inside a string only its quote and the backslash matter (the client tests nothing else there).
        if (quote_ != 0 && !comment_) {
            const char quote = quote_;
            size_t j = QuoteOrBackslash(data, i, size, quote);
            if (j > i) {
                add(i, j - i);
                i = j;
                if (i == size)
                    break;
            }
            bool escapes = !quoting_.noBackslashEscapes && !(quote == '"' && quoting_.ansiQuotes);
            if (data[i] == '\\' && escapes) {
                if (i + 1 >= size) {
                    // A backslash that ends the line is dropped.
                    flush(i);
                    i = size;
                    break;
                }
                // \` inside a quoted name does not escape the backtick: it closes the name.
                if (data[i + 1] == '`' && quote == '`') {
                    add(i, 1);
                } else {
                    add(i, 2);
                    ++i;
                }
                continue;
            }
            if (data[i] == quote)
                quote_ = 0;
            add(i, 1);
            continue;
        }
        // Fast path: values and names, where most bytes need no test.
        if (quote_ == 0 && !comment_ && held_) {
            size_t j = i;
            while (j < size && !codeStop_[static_cast<unsigned char>(data[j])])
                ++j;
            if (j > i) {
                add(i, j - i);
                i = j;
                if (i == size)
                    break;
            }
            // The commonest stops of values, which pass every test below untouched: parentheses and the
            // opening quotes.
            const char c = data[i];
            if (c != delimiter_[0]) {
                if (c == '(' || c == ')') {
                    if (!conditional_) {
                        if (c == ')')
                            depth_ -= depth_ > 0 ? 1 : 0;
                        else if (depth_++ == 0)
                            ++groups_;
                    }
                    add(i, 1);
                    continue;
                }
                if (c == '\'' || c == '"' || c == '`') {
                    quote_ = c;
                    add(i, 1);
                    continue;
                }
            }
        }
        const unsigned char c = static_cast<unsigned char>(data[i]);

        if (IsSpace(c) && out == 0 && !held_)
            continue;
        if (!comment_ && c == '\\' && !(quote_ != 0 && quoting_.noBackslashEscapes) &&
            !(quote_ == '"' && quoting_.ansiQuotes)) {
            if (i + 1 >= size) {
                // A backslash that ends the line is dropped.
                flush(i);
                i = size;
                break;
            }
            char next = data[i + 1];
            if (quote_ != 0 || next == 'N') {
                // \` inside a quoted name does not escape the backtick: it closes the name.
                if (next == '`' && quote_ == '`') {
                    add(i, 1);
                } else {
                    add(i, 2);
                    ++i;
                }
                continue;
            }
            flush(i);
            size_t skip = 0;
            RunBackslash(next, line.substr(i + 2), lineOffset_ + i, skip);
            if (stopped_)
                return;
            i += 1 + skip;
            if (i >= size)
                break;
            continue;
        }
        if (!comment_ && quote_ == 0 && c == static_cast<unsigned char>(delimiter_[0]) &&
            line.substr(i).starts_with(delimiter_)) {
            flush(i);
            i += delimiter_.size() - 1;
            if (held_)
                Emit(lineOffset_ + i + 1);
            statementOffset_ = lineOffset_ + i + 1;
            statementLine_ = line_;
            out = 0;
            continue;
        }
        if (!comment_ && quote_ == 0 &&
            (c == '#' || (c == '-' && at(i + 1) == '-' &&
                          (i + 2 >= size || IsSpace(static_cast<unsigned char>(data[i + 2])) || !held_)))) {
            // "--" needs a blank after it, except where a statement would begin.
            flush(i);
            i = size;
            break;
        }
        if (quote_ == 0 && c == '/' && at(i + 1) == '*' &&
            !(at(i + 2) == '!' || (at(i + 2) == 'M' && at(i + 3) == '!'))) {
            flush(i);
            comment_ = true;
            ++i;
            continue;
        }
        if (comment_ && !conditional_ && c == '*' && at(i + 1) == '/') {
            comment_ = false;
            ++i;
            continue;
        }
        // A character of the statement; it may open or close /*! */ and strings.
        // Only /*! opens a part the client keeps an eye on (even inside a comment); /*M! is plain text to it.
        if (quote_ == 0 && c == '/' && at(i + 1) == '*' && at(i + 2) == '!')
            conditional_ = true;
        else if (quote_ == 0 && conditional_ && c == '*' && at(i + 1) == '/')
            conditional_ = false;
        if (c == static_cast<unsigned char>(quote_))
            quote_ = 0;
        else if (!comment_ && quote_ == 0 && (c == '\'' || c == '"' || c == '`'))
            quote_ = static_cast<char>(c);
        if (comment_) {
            flush(i);
            continue;
        }
        if (!held_ && (c == 'd' || c == 'D') && size - i >= 10 &&
            EqualNoCase(line.substr(i, 9), "delimiter") && IsSpace(static_cast<unsigned char>(data[i + 9])))
            Unmodel("a DELIMITER command after other text on its line");
        add(i, 1);
        if (quote_ == 0 && !conditional_) {
            if (c == '(') {
                if (depth_++ == 0)
                    ++groups_;
            } else if (c == ')' && depth_ > 0) {
                --depth_;
            }
        }
    }
    flush(i > size ? size : i);
    if (held_)
        Keep("\n");
}

void ClientReader::RunBackslash(char letter, std::string_view rest, std::uint64_t at, size_t& skip) {
    if (letter == '-') {
        // The sandbox command: the restore runs the client in that mode anyway.
        return;
    }
    const CommandName* command = CommandByLetter(letter);
    if (!command) {
        // The client complains and, when told to go on, keeps both characters in the statement.
        ClientCommand unknown;
        unknown.argument = std::string(1, letter);
        unknown.offset = at;
        unknown.line = line_;
        unknown.backslash = true;
        events_.Command(unknown);
        if (!held_) {
            held_ = true;
            statementOffset_ = statementOffset_ < lineOffset_ ? lineOffset_ : statementOffset_;
        }
        Keep(std::string("\\") + letter);
        return;
    }
    ClientCommand found;
    found.word = std::string(command->name);
    found.offset = at;
    found.line = line_;
    found.backslash = true;
    if (command->takesParameters) {
        // The parameters run to the end of /*! */ inside one, else to the delimiter, which is used up.
        size_t end;
        if (conditional_) {
            size_t close = rest.find("*/");
            end = close == std::string_view::npos ? rest.size() : close;
            skip = end;
        } else {
            size_t found_at = rest.find(delimiter_);
            end = found_at == std::string_view::npos ? rest.size() : found_at;
            skip = found_at == std::string_view::npos ? rest.size() : found_at + delimiter_.size();
        }
        found.argument = CommandArgument(rest.substr(0, end));
    }
    switch (letter) {
    case 'g':
    case 'G':
        if (held_)
            Emit(at + 2);
        statementOffset_ = at + 2;
        statementLine_ = line_;
        break;
    case 'q':
        stopped_ = true;
        break;
    case 'd':
        Unmodel("a \\d command");
        SetDelimiter(found.argument);
        break;
    case 'c':
        // Clears what the client holds.
        Forget();
        statementOffset_ = at + 2;
        statementLine_ = line_;
        break;
    case 'C':
    case 'e':
    case '.':
    case 'r':
        // Another character set, an editor's text, another file, another session: beyond the reader.
        Unmodel(std::string("the client command \\") + letter);
        break;
    default:
        // Prints, pagers, warnings, use: nothing that changes how the input is read.
        break;
    }
    events_.Command(found);
}

void ClientReader::FollowSqlMode(std::string_view text) {
    SetTokens tokens(text, quoting_);
    Token first = tokens.Next();
    if (first.kind != Token::Kind::Word || first.text != "set")
        return;
    Token token = tokens.Next();
    if (token.kind == Token::Kind::Word && token.text == "statement")
        return; // SET STATEMENT ... FOR: for one statement only
    // The assignments are checked first and made together: a value the server refuses changes nothing.
    std::optional<ClientQuoting> mode;
    bool modeUnknown = false;
    std::vector<std::pair<std::string, std::optional<ClientQuoting>>> assigned;
    bool refused = false;
    while (token.kind != Token::Kind::End) {
        std::string scope;
        if (token.kind == Token::Kind::Word &&
            (token.text == "session" || token.text == "local" || token.text == "global")) {
            scope = token.text;
            token = tokens.Next();
        }
        enum class Target { SqlMode, User, Other } target = Target::Other;
        std::string user;
        if (token.kind == Token::Kind::UserVariable) {
            target = Target::User;
            user = token.text;
        } else if (token.kind == Token::Kind::Word && token.text == "sql_mode" && scope != "global") {
            target = Target::SqlMode;
        } else if (token.kind == Token::Kind::SystemVariable &&
                   (token.text == "sql_mode" || token.text == "session.sql_mode" ||
                    token.text == "local.sql_mode")) {
            target = Target::SqlMode;
        }
        Token equals = tokens.Next();
        if (equals.kind != Token::Kind::Punctuation || (equals.text != "=" && equals.text != ":=")) {
            if (target == Target::SqlMode)
                modeUnknown = true;
            break;
        }
        // The value: one token the reader knows, or an expression up to the next comma outside parentheses.
        std::vector<Token> value;
        int depth = 0;
        for (token = tokens.Next(); token.kind != Token::Kind::End; token = tokens.Next()) {
            if (token.kind == Token::Kind::Punctuation && depth == 0 && token.text == ",")
                break;
            if (token.kind == Token::Kind::Punctuation && token.text == "(")
                ++depth;
            if (token.kind == Token::Kind::Punctuation && token.text == ")")
                --depth;
            value.push_back(token);
        }
        std::optional<ClientQuoting> quoting;
        bool known = value.size() == 1;
        if (known && value[0].kind == Token::Kind::String) {
            quoting = QuotingOfSqlMode(value[0].text);
            if (!quoting && target != Target::Other)
                refused = target == Target::SqlMode;
        } else if (known && value[0].kind == Token::Kind::UserVariable) {
            // A variable never set is NULL, which the server refuses as a sql_mode.
            auto found = variables_.find(value[0].text);
            // A part's reader does not know the variables set before its part; where the value counts, it
            // cannot tell.
            partGuessed_ = partGuessed_ || (found == variables_.end() && target != Target::Other);
            known = found == variables_.end() || found->second.has_value();
            if (found == variables_.end())
                refused = refused || target == Target::SqlMode;
            else if (known)
                quoting = found->second;
        } else if (known && value[0].kind == Token::Kind::SystemVariable &&
                   (value[0].text == "sql_mode" || value[0].text == "session.sql_mode" ||
                    value[0].text == "local.sql_mode")) {
            quoting = mode ? mode : std::optional<ClientQuoting>(quoting_);
        } else {
            known = false;
        }
        if (target == Target::SqlMode) {
            if (!known)
                modeUnknown = true;
            else if (quoting)
                mode = quoting;
        } else if (target == Target::User) {
            assigned.emplace_back(user, known ? quoting : std::nullopt);
        }
        if (token.kind == Token::Kind::End)
            break;
        token = tokens.Next();
    }
    if (tokens.Unreadable())
        modeUnknown = modeUnknown || mode.has_value();
    if (refused)
        return;
    if (modeUnknown) {
        Unmodel("a sql_mode the reader cannot follow");
        return;
    }
    for (auto& [name, quoting] : assigned)
        variables_[name] = quoting;
    if (mode) {
        partGuessed_ = partGuessed_ || *mode != quoting_;
        quoting_ = *mode;
    }
}

} // namespace tidewell
