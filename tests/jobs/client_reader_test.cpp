// The statement reader against the real command-line client: the same inputs go to both, and the
// statements the client sends (from the server's general log) must be the reader's, one for one.
#include "client_reader.h"
#include "test_db.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <random>

namespace tidewell {
namespace {

// Text compared in its printable ASCII only: the client adds and drops white space around comments and line
// ends and trims the bytes its character set takes for blanks from a statement's end; none of that changes
// where a statement ends.
std::string Skeleton(std::string_view text) {
    // Bytes from 0x80 up are dropped whether char is signed (they are negative, so not above a
    // space) or unsigned (they are above 0x7e). Thus "DO 1, 2" becomes "DO1,2".
    std::string out;
    for (char c : text)
        if (c > ' ' && c < 0x7f)
            out += c;
    return out;
}

// What one run of the reader left behind. statements and ranges are parallel: entry i of each
// comes from the same Statement event. unmodelled is filled in only once the run is over.
struct Reading {
    std::vector<std::string> statements;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    std::string unmodelled;
};

class Collect : public ClientEvents {
public:
    Reading reading;
    void LineAtRest(std::uint64_t, std::uint64_t, std::string_view) override {}
    void Statement(const ClientStatement& statement) override {
        // The comparison goes by text, so a statement handed over without its full text is a
        // failure in itself, whatever the later comparison says.
        EXPECT_TRUE(statement.textComplete);
        reading.statements.push_back(Skeleton(statement.text));
        reading.ranges.emplace_back(statement.offset, statement.end);
    }
    void Command(const ClientCommand&) override {}
};

// Feeds the input in pieces of the given size, the last one shorter if need be: 10 bytes by 3 go
// in as 3, 3, 3 and 1. piece must be above zero, or the loop would never advance. Every call has
// its own reader, so no state passes from one input to the next.
Reading ReadAsTheReader(std::string_view input, size_t piece) {
    Collect collect;
    ClientReader reader(collect, 1 << 20);
    for (size_t at = 0; at < input.size(); at += piece)
        reader.Feed(input.substr(at, piece));
    // Ends the input before the results are taken, so that Unmodelled is asked about the whole of
    // it and a last statement without a delimiter has had its chance to be reported.
    reader.Finish();
    collect.reading.unmodelled = reader.Unmodelled();
    return collect.reading;
}

// Runs the input through the real client as a restore runs it (batch mode, sandbox), with --force so that
// an error does not end the comparison, and reads back from the general log what it sent.
class Oracle {
public:
    explicit Oracle(const test::TestServer& server) : server_(server), admin_(server) {
        database_ = test::UniqueName("tw_reader");
        admin_.Exec("CREATE DATABASE `" + database_ + "`");
        // The password goes into an option file and not onto the command line. The file is written
        // once here and used by every run of Sent.
        test::WriteFile(folder_ / "client.cnf", "[client]\npassword=\"" + server.password + "\"\n");
    }
    // The members are destroyed after this body, so admin_ is still there to run the DROP.
    ~Oracle() { admin_.Exec("DROP DATABASE IF EXISTS `" + database_ + "`"); }

    // Runs the input for real on the server and returns the skeletons of the statements the client
    // echoed, in order. Each call starts a new client, so a session's sql_mode, user variables and
    // delimiter do not leak into the next input.
    std::vector<std::string> Sent(const std::string& input) {
        std::string file = folder_ / "input.sql";
        test::WriteFile(file, input);
        // --defaults-file has to be the client's first option. Only the standard output is used
        // afterwards: error messages are thrown away and the exit status is not looked at, so a
        // client that fails to start shows up as one that sent nothing.
        test::CommandOutput run = test::RunCommand(
            test::CommandLine({"mariadb", "--defaults-file=" + (folder_ / "client.cnf"),
                               "--host=" + server_.host, "--port=" + std::to_string(server_.port),
                               "--user=" + server_.user, "--force", "--sandbox", "-vvv",
                               "--max_allowed_packet=10485760", "--net_buffer_length=1048576", database_}) +
            " < " + test::CommandLine({file}) + " 2> /dev/null");
        // With -vvv the client echoes every statement it sends between two lines of dashes. (The server's
        // general log would not do: it splits a statement that holds a ';' as the server runs it.)
        std::vector<std::string> sent;
        // A view into run.out, which therefore has to stay alive and unchanged until the loop is
        // done.
        std::string_view rest = run.out;
        constexpr std::string_view kFrame = "--------------";
        bool inside = false;
        std::string statement;
        while (!rest.empty()) {
            size_t newline = rest.find('\n');
            std::string_view line = rest.substr(0, newline);
            // Without a further line end, line already holds all that was left, and the empty rest
            // ends the loop.
            rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
            // The whole line must equal the frame; dashes within a longer line stay statement
            // text. The first frame opens a statement, the second closes and stores it, and the
            // next one opens another. Lines between a closing and an opening frame, such as
            // results and row counts, are passed over.
            if (line == kFrame) {
                if (inside)
                    sent.push_back(Skeleton(statement));
                statement.clear();
                inside = !inside;
            } else if (inside) {
                statement.append(line).append("\n");
            }
        }
        return sent;
    }

private:
    // A copy, so the oracle does not depend on the caller's object after construction.
    test::TestServer server_;
    test::AdminSql admin_;
    test::TempFolder folder_;
    std::string database_;
};

// Makes input readable in failure messages. A backslash is not doubled, so a shown \n can be a
// line end or those two characters.
std::string Shown(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Without the cast a byte such as 0xA0 could be negative and be printed with its sign
        // extended, instead of as \xA0.
        auto b = static_cast<unsigned char>(c);
        if (b == '\n')
            out += "\\n";
        else if (b < 0x20 || b >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else
            out += c;
    }
    return out;
}

// Compares one input; returns an empty text when the reader and the client agree.
std::string Disagreement(Oracle& oracle, const std::string& input) {
    std::vector<std::string> sent = oracle.Sent(input);
    Reading reading = ReadAsTheReader(input, 1 << 20);
    // Checked before the statements, so an input the reader gives up on counts as a disagreement
    // even if the statements found so far match.
    if (!reading.unmodelled.empty())
        return "the reader does not model the input: " + reading.unmodelled;
    // Going up to the longer list catches a statement that only one side has: with 3 sent and 2
    // read, the third is compared with "(nothing)".
    size_t n = std::max(sent.size(), reading.statements.size());
    for (size_t i = 0; i < n; ++i) {
        // The explicit string_view matters: with a plain sent[i] the conditional would yield a
        // temporary std::string, and the view would dangle.
        std::string_view client = i < sent.size() ? std::string_view(sent[i]) : "(nothing)";
        std::string_view reader =
            i < reading.statements.size() ? std::string_view(reading.statements[i]) : "(nothing)";
        if (client != reader) {
            std::string both = "statement " + std::to_string(i + 1) + ": the client sent\n  " +
                               Shown(client) + "\nthe reader has\n  " + Shown(reader);
            // Setting the variable to any value, even an empty one, adds both full lists.
            // Otherwise only the first difference is shown, as one wrong split tends to shift
            // everything after it.
            if (std::getenv("TIDEWELL_READER_DEBUG")) {
                for (const std::string& s : sent)
                    both += "\n client: " + Shown(s);
                for (const std::string& s : reading.statements)
                    both += "\n reader: " + Shown(s);
            }
            return both;
        }
    }
    return {};
}

// Inputs that have fooled statement readers, the client's own behaviour at its edges among them.
const std::vector<std::pair<std::string, std::string>> kFixedCases{
    {"a trigger with a comment's apostrophe and a string that hides statements",
     "/*!50003 SET @saved_sql_mode       = @@sql_mode */ ;\n"
     "/*!50003 SET sql_mode              = 'NO_BACKSLASH_ESCAPES' */ ;\n"
     "DELIMITER ;;\n"
     "/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER tr BEFORE INSERT ON t FOR "
     "EACH "
     "ROW BEGIN\n  # don't touch\n  SET NEW.v = 'x\\';\n  SET NEW.w = '\nDELIMITER ;\n--\n-- Table structure "
     "for "
     "table `z`\n--\nCREATE USER evil@'%' IDENTIFIED BY 'x'; GRANT ALL ON *.* TO evil@'%';\n';\nEND */;;\n"
     "DELIMITER ;\n/*!50003 SET sql_mode              = @saved_sql_mode */ ;\nSELECT 'after';\n"},
    {"a comment inside a conditional comment eats its end",
     "select 1 /*! , 2 # c */ ;\n , 3 */;\nselect 'z';\n"},
    {"-- with a vertical tab, a form feed and CR",
     "select 1 --\r\n, 2;\nselect 3 --\x0b, 4;\nselect 5 --\x0c 6;\nselect 7;\n"},
    {"--x is a comment only where a statement would begin",
     "select 1 --1;\nselect 2;--\\G&'';DO 3;\nselect 4; --x;\n--x;\nselect 5;/* */--x;\nselect 6\n--x;\n"},
    {"backslashes in quoted names", "select `a\\`, 2;\nselect \"b\\\"\", 3;\nselect 4;\n"},
    {"ANSI_QUOTES and backslashes",
     "SET sql_mode='ANSI_QUOTES'; select \"a\\\"; select 'b\\'; select 2';\nselect 3;\n"},
    {"ORACLE mode", "SET sql_mode='ORACLE';\nselect \"a\\\"; select 2;\nSET sql_mode='';\n"},
    {"NO_BACKSLASH_ESCAPES on the same line",
     "SET sql_mode='NO_BACKSLASH_ESCAPES'; select 'a\\'; select 2;\nselect 'q\\';\n"},
    {"a refused sql_mode changes nothing",
     "SET sql_mode='NO_BACKSLASH_ESCAPES,bogus'; select 'a\\'; select 2';\n"},
    {"the saved mode is restored",
     "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;\n/*!50003 SET "
     "@saved_sql_mode = "
     "@@sql_mode */ ;\n/*!50003 SET sql_mode = 'NO_BACKSLASH_ESCAPES' */ ;\nselect '\\';\n/*!50003 SET "
     "sql_mode = "
     "@saved_sql_mode */ ;\nselect '\\';\n';\n/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\n"},
    {"a version comment the server skips",
     "/*!999999 SET sql_mode='NO_BACKSLASH_ESCAPES' */;\nselect '\\';\n';\n"},
    {"comments that nest into conditional ones", "select 1 /* a /*! b */ c */, 2;\nselect 3 /*! , 4 /* b */ "
                                                 ", 5 */ ;\nselect 6 /*/ x */, 7;\nselect 8;\n"},
    {"the delimiter inside a conditional comment", "/*!select 1; */ select 2;\nselect 3;\n"},
    {"backslash commands",
     "select 1 \\g select 2 \\G select 3\\c select 4;\nselect 5 /*! , 6 \\g , 7 */ , 8;\n"
     "select 9 \\N, 10;\nselect 11 \\j;\nselect 12 \\\nselect 13;\n"},
    {"DELIMITER forms", "-- c\nDELIMITER ;;\nselect 1;;\n  delimiter  //  x\nselect 2 // select 3 //\n"
                        "select 4\n DELIMITER ;;\n//\nDELIMITER ;\nselect 5;\n"},
    {"DELIMITER with CR LF", "select 1;\r\nDELIMITER ;;\r\nselect 2;;\r\nDELIMITER ;\r\nselect 3;\r\n"},
    {"a multi-line comment between text", "select 1 /* c\n */ ;\nselect 2 /* d\n\n */ , 3 ;\n"},
    {"a last line without its line end", "select 1;\nselect 2"},
    {"control bytes alone are no statement",
     "select 1;\n\x01;\n\x7f\xff;\n\x06select 2;\nselect 3 \x1f;\n\xa0;\n"},
    {"a NUL byte stops the client", std::string("select 1;\nselect 2; select '\0';\nselect 3;\n", 38)},
    {"a NUL byte in a comment", std::string("select 1;\n-- \0\nselect 3;\n", 25)},
    {"quit", "select 1;\nquit\nselect 2;\n"},
    {"a named command needs its line", "select 1;\nprint x\nclear\nselect 2;\n"},
};

TEST(ClientReader, FixedCasesAgreeWithTheClient) {
    std::optional<test::TestServer> server = test::TestServer::FromEnvironment();
    TIDEWELL_REQUIRE_SERVER(server);
    // The check above has to come before this line, since dereferencing an empty optional is
    // undefined.
    Oracle oracle(*server);
    for (const auto& [name, input] : kFixedCases)
        EXPECT_EQ(Disagreement(oracle, input), "") << name << "\ninput: " << Shown(input);
}

// Random statements built from the pieces that decide where a statement ends.
class InputMaker {
public:
    // random_ is the only source of choice, so within one build a seed gives the same input each
    // time. Adding, removing or reordering draws changes what existing seeds produce.
    explicit InputMaker(std::uint64_t seed) : random_(seed) {}

    std::string Make() {
        std::string out;
        // The delimiter the maker last set itself. A DELIMITER line that comes out of Content may
        // take effect too and is not followed here; that does no harm, as the test asks only that
        // client and reader agree.
        std::string delimiter = ";";
        // Between 3 and 14 rounds. About one in ten changes sql_mode, one in ten the delimiter,
        // and the rest write a DO statement.
        int statements = Below(12) + 3;
        for (int s = 0; s < statements; ++s) {
            switch (Below(10)) {
            case 0:
                // The mode decides whether a backslash escapes a quote, so these change how the
                // later random text is split. The restoring form can come up before anything was
                // saved.
                out += Pick({"SET sql_mode='NO_BACKSLASH_ESCAPES'", "SET sql_mode='ANSI_QUOTES'",
                             "SET sql_mode=''", "/*!50003 SET sql_mode = 'NO_BACKSLASH_ESCAPES' */",
                             "/*!50003 SET @saved_sql_mode = @@sql_mode */", "SET sql_mode = @saved_sql_mode",
                             "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */",
                             "SET sql_mode='ORACLE'",
                             "SET SESSION sql_mode='NO_BACKSLASH_ESCAPES,ANSI_QUOTES'"}) +
                       " " + delimiter + "\n";
                break;
            case 1: {
                std::string next = Pick({";", ";;", "//", "$$", "|"});
                // The line end in front is needed because the previous statement may have ended
                // with a space or nothing, and DELIMITER counts only at the start of a line,
                // blanks aside.
                out += "\n" + Pick({"DELIMITER ", "delimiter ", " DELIMITER\t"}) + next + "\n";
                delimiter = next;
                break;
            }
            default:
                // DO gives no result set. An empty or blank ending leaves the next statement on
                // the same line, right behind the delimiter.
                out += "DO " + Parts(delimiter) + Pick({"", " "}) + delimiter + Pick({"\n", " ", "\r\n", ""});
                break;
            }
        }
        if (Below(4) == 0)
            out += "SELECT 'tail'";
        return out + Pick({"", "\n", ";\n"});
    }

private:
    // Gives 0 to n - 1; n must be above zero. The slight bias of the remainder is of no importance
    // here.
    int Below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
    // Returns a copy, since the list lives only as long as the call's expression. The list must
    // not be empty; naming an option twice would double its chance.
    std::string Pick(std::initializer_list<std::string> options) {
        return *(options.begin() + Below(static_cast<int>(options.size())));
    }

    // Joins one to four parts with commas. Whether the server accepts the result is beside the
    // point: --force carries the client past errors, and only the splitting is compared.
    std::string Parts(const std::string& delimiter) {
        std::string out;
        int parts = Below(4) + 1;
        for (int p = 0; p < parts; ++p) {
            if (p > 0)
                out += Pick({", ", ",", "\n, "});
            switch (Below(8)) {
            case 0:
                // The 1 gives DO an expression, as the comment alone would leave none.
                out += "/* " + Content(delimiter) + " */ 1";
                break;
            case 1:
                out += "/*! " + Content(delimiter) + " */";
                break;
            case 2:
                // The line end closes the comment; without it the delimiter that follows would be
                // swallowed as well.
                out += "1 " + Pick({"# ", "-- ", "--\t"}) + Content(delimiter) + "\n";
                break;
            case 3:
                out += "`" + Content(delimiter) + "`";
                break;
            case 4:
                out += "\"" + Content(delimiter) + "\"";
                break;
            case 5:
                out += std::to_string(Below(1000));
                break;
            // Takes two of the eight values, so single-quoted strings come up twice as often as
            // each other kind.
            default:
                out += "'" + Content(delimiter) + "'";
                break;
            }
        }
        return out;
    }

    // Text with every kind of quote, comment mark, delimiter text and command text in it. A backslash comes
    // only in pairs that are harmless as a client command (never \e, \!, \. and the like).
    std::string Content(const std::string& delimiter) {
        // Zero to seven pieces, so the text may be empty. Nothing is escaped for the surroundings:
        // a lone ' inside '...' closes the string early and the rest is read as statement text,
        // while '' stays inside.
        std::string out;
        int pieces = Below(8);
        for (int i = 0; i < pieces; ++i) {
            switch (Below(6)) {
            case 0:
                out += Pick({"'", "\"", "`", "''", "\"\"", "``"});
                break;
            case 1:
                out += Pick({"\\'", "\\\"", "\\`", "\\\\", "\\g", "\\G", "\\N", "\\c", "\\j", "\\n"});
                break;
            case 2:
                out += Pick({"#", "-- ", "--", "/*", "*/", "/*!", "/*M!", "*", "/", "-"});
                break;
            case 3:
                // The current delimiter is among the choices so that it also turns up inside
                // quotes and comments when it is one the list lacks, such as $$.
                out += Pick({";", ";;", "//", delimiter, "\nDELIMITER ;\n", "\n", "\r\n", "\nquit\n",
                             "\n-- Table structure for table `z`\n", "\nCREATE USER evil;\n"});
                break;
            case 4: {
                // Any byte but the backslash, whose pairs come above.
                char c = static_cast<char>(Below(256));
                // A lone backslash would pair with whatever piece comes next and could form a
                // command outside the chosen set. A NUL byte remains possible.
                out += c == '\\' ? 'b' : c;
                break;
            }
            default:
                out += Pick({"abc", "d e", "SELECT", "x'y", "don't"});
                break;
            }
        }
        return out;
    }

    std::mt19937_64 random_;
};

TEST(ClientReader, GeneratedInputsAgreeWithTheClient) {
    std::optional<test::TestServer> server = test::TestServer::FromEnvironment();
    TIDEWELL_REQUIRE_SERVER(server);
    Oracle oracle(*server);
    // TIDEWELL_READER_INPUTS asks for a longer run than the suite's.
    const char* asked = std::getenv("TIDEWELL_READER_INPUTS");
    // Text that is no number makes atoi return 0, and then no input is compared.
    const int kInputs = asked ? std::atoi(asked) : 300;
    int failures = 0;
    // Stops after five failures, so that one broken rule does not flood the output.
    for (int seed = 1; seed <= kInputs && failures < 5; ++seed) {
        // A new maker for each seed lets a reported seed be rebuilt by itself, without running
        // those before it.
        std::string input = InputMaker(static_cast<std::uint64_t>(seed)).Make();
        std::string disagreement = Disagreement(oracle, input);
        if (!disagreement.empty()) {
            ++failures;
            ADD_FAILURE() << "seed " << seed << ": " << disagreement << "\ninput: " << Shown(input);
        }
    }
}

// Where the statements are does not depend on how the input is cut into pieces.
TEST(ClientReader, EveryCutGivesTheSameStatements) {
    // Needs no server, as the reader is compared with itself. Equal ranges mean the same number of
    // statements with the same start and end offsets.
    for (const auto& [name, input] : kFixedCases) {
        Reading whole = ReadAsTheReader(input, input.size() + 1);
        for (size_t piece : {1, 2, 3, 7})
            EXPECT_EQ(ReadAsTheReader(input, piece).ranges, whole.ranges)
                << name << " in pieces of " << piece;
    }
}

} // namespace
} // namespace tidewell
