#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

// The two parts of the server's sql_mode that change how the command-line client reads its input. The
// client learns them from the server's status flags after every statement.
struct ClientQuoting {
    bool noBackslashEscapes = false; // a backslash is an ordinary character inside every string
    bool ansiQuotes = false;         // a backslash is an ordinary character inside double quotes
    bool operator==(const ClientQuoting&) const = default;
};

// One statement as the client sends it to the server.
struct ClientStatement {
    std::uint64_t offset = 0;    // the first byte after the previous statement or command
    std::uint64_t end = 0;       // just after its delimiter (or the \g that sent it)
    std::uint64_t firstLine = 1; // the line of offset
    std::uint64_t lastLine = 1;  // the line of end
    // The text the client sends, comments left out, as far as it was kept (see keptText).
    std::string_view text;
    bool textComplete = true;
    // Parenthesised groups at the top level outside strings and comments: the rows of an INSERT ... VALUES.
    std::uint64_t groups = 0;
};

// A command the client runs itself instead of sending it: DELIMITER, use, connect, the one-letter
// backslash commands and the others. word is its name in lower case ("delimiter", "use", ...).
struct ClientCommand {
    std::string word;
    std::string argument; // as the client reads it: the first word, or a quoted one
    std::uint64_t offset = 0;
    std::uint64_t line = 1;
    bool backslash = false; // written as \x inside a line rather than as a named command at a line's start
};

class ClientEvents {
public:
    virtual ~ClientEvents() = default;
    // A line begins while the client holds nothing: no statement begun, outside every string and comment.
    virtual void LineAtRest(std::uint64_t offset, std::uint64_t line, std::string_view text) = 0;
    virtual void Statement(const ClientStatement& statement) = 0;
    virtual void Command(const ClientCommand& command) = 0;
};

// Reads SQL as the command-line client reads a file in batch mode: line by line, with its quotes, comments
// (also those inside /*! */), DELIMITER, backslash escapes as the session's sql_mode says, and the commands
// it runs itself. It follows the sql_mode through the SET statements it sees; where it cannot (a mode from
// an expression it does not know, a command it does not model), unmodelled says so, and what it reports
// after that may differ from the client. Fed in pieces of any size.
class ClientReader {
public:
    // How many bytes of each statement's text are kept for the events.
    explicit ClientReader(ClientEvents& events, std::size_t keptText = 4096);

    // A reader of one part of a file, for reading the parts on several threads: it begins at the part's
    // first byte, a line start (its line 1), as the file's reader stands after a statement that ended on the
    // line before (see AtPartStart). It knows no user variable set before the part.
    struct PartStart {
        std::uint64_t offset = 1;
    };
    ClientReader(ClientEvents& events, PartStart start, std::size_t keptText = 4096);
    // For a part's reader: it read the part as the file's reader reads it from the part's start, so that its
    // events are that reader's (their lines counted from the part's start). False when it changed the
    // delimiter or the quoting, read a variable it had not set itself, stopped or lost track.
    bool PartReadAlike() const;
    // This reader stands where a part that begins at offset would begin: a line start there, nothing held or
    // carried, the standard delimiter and quoting, a statement ended on the line before, nothing lost.
    bool AtPartStart(std::uint64_t offset) const;
    // Goes on where the part's reader, begun where this reader stands (see AtPartStart), ended.
    void GoOnAfter(const ClientReader& part);

    void Feed(std::string_view bytes);
    // The end of the input: the client sends what it holds as a last statement.
    void Finish();

    const std::string& Delimiter() const { return delimiter_; }
    ClientQuoting Quoting() const { return quoting_; }
    // Nothing held: no statement begun, outside every string and comment.
    bool AtRest() const;
    // The client stops reading here: a NUL byte, or a quit command.
    bool Stopped() const { return stopped_; }
    std::uint64_t StoppedAtLine() const { return stoppedLine_; }
    const std::string& Unmodelled() const { return unmodelled_; }
    std::uint64_t Offset() const { return lineOffset_; }
    std::uint64_t Line() const { return line_; }

private:
    void Line(std::string_view line, bool ended, bool nul);
    bool NamedCommand(std::string_view line);
    void AddLine(std::string_view line);
    void Emit(std::uint64_t end);
    void Forget(); // the client lets go of what it holds
    void RunBackslash(char letter, std::string_view rest, std::uint64_t at, size_t& skip);
    void SetDelimiter(const std::string& argument);
    void Unmodel(std::string why);
    void Keep(std::string_view text);
    void FollowSqlMode(std::string_view text);

    ClientEvents& events_;
    std::size_t keptText_;
    std::string carry_; // a line that began in an earlier piece
    bool carryNul_ = false;

    std::string delimiter_ = ";";
    // The bytes of code that need a look: the special ones and the delimiter's first.
    std::array<bool, 256> codeStop_{};
    ClientQuoting quoting_;
    char quote_ = 0;           // the open string's quote, 0 outside
    bool comment_ = false;     // inside /* */
    bool conditional_ = false; // inside /*! */ or /*M! */
    bool held_ = false;        // the client holds a begun statement
    bool stopped_ = false;
    std::uint64_t stoppedLine_ = 0;
    std::string unmodelled_;

    std::uint64_t lineOffset_ = 0; // where the line being read begins
    std::uint64_t line_ = 1;
    std::uint64_t statementOffset_ = 0;
    std::uint64_t statementLine_ = 1;
    std::string text_;
    bool textComplete_ = true;
    int depth_ = 0;
    std::uint64_t groups_ = 0;

    // User variables that hold a sql_mode, for SET sql_mode = @saved.
    std::map<std::string, std::optional<ClientQuoting>> variables_;

    bool part_ = false;        // a part's reader
    bool partGuessed_ = false; // it did something whose outcome may depend on what came before the part
};

// The quoting a sql_mode value gives ('NO_BACKSLASH_ESCAPES,ANSI', ...); none when the server would refuse
// it.
std::optional<ClientQuoting> QuotingOfSqlMode(std::string_view mode);

} // namespace tidewell
