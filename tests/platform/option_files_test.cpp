/*
 * Holds ReadOptionFile to the behaviour of MySQL's own my_print_defaults. A row's text is written
 * to a temporary file, both readers list it as one "--name=value" per line, and the two listings
 * must be equal, order included. That comparison needs the MySQL tool on the machine; the tests
 * for a missing file, a file that includes itself and the lookup of the last value do not.
 */
#include "option_files.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>

namespace tidewell {
namespace {

using test::TempFolder;
using test::WriteFile;

// The same two names are written out in the my_print_defaults command, so change both places
// together.
constexpr std::array<std::string_view, 2> kGroups{"client", "mysqldump"};

// What the MySQL programs read from the file for the two groups, one "--name=value" per option.
std::string ProgramsRead(const std::string& path) {
    test::CommandOutput out = test::RunCommand(
        test::CommandLine({"my_print_defaults", "--defaults-file=" + path, "client", "mysqldump"}));
    // OursRead gives the same word for a refused file, so a row that both readers reject counts as
    // agreement, whatever their messages say.
    return out.code == 0 ? out.out : "error";
}

std::string OursRead(const std::string& path) {
    std::string error;
    std::optional<std::vector<FileOption>> options = ReadOptionFile(path, kGroups, error);
    if (!options)
        return "error";
    std::string text;
    // Whether a value is present decides on the "=", not whether it is empty: a bare quick prints
    // "--quick", but y="" prints "--y=".
    for (const FileOption& o : *options)
        text += "--" + o.name + (o.value ? "=" + *o.value : "") + "\n";
    return text;
}

// Each row is one file; the programs' own reading of it is the expected answer.
TEST(OptionFiles, ReadAsTheProgramsReadThem) {
    TempFolder folder;
    WriteFile(folder / "inc.cnf", "[client]\nuser=included\n[mysql]\nuser=never\n");
    WriteFile(folder / "dir.cnf", "");
    test::RunCommand("mkdir " + folder / "conf.d");
    // The three files give port different values, so the listing shows which were read and in what
    // order. b.cnf is made before a.cnf to keep the order of creation apart from the order of
    // names.
    WriteFile(folder / "conf.d/b.cnf", "[client]\nport=2\n");
    WriteFile(folder / "conf.d/a.cnf", "[client]\nport=1\n");
    WriteFile(folder / "conf.d/c.txt", "[client]\nport=9\n");
    struct Row {
        const char* name;
        std::string text;
    } rows[] = {
        {"groups and case",
         "[mysql]\nuser=no\n[ClienT]\nuser=yes\n[mysqldump ]\nquick\n[ mysqldump]\nskip=1\n"
         "[mysqldump] trailing words\nsingle-transaction\n"},
        {"blanks and comments", "# c\n; c\n  [client]\n  user \t=\t a b \t\nhost = h # c\nport=1#c\n"},
        {"quotes", "[client]\npassword=\"p#w d\"  # c\nhost='h\\'x'\nuser='a' b\nx=\"unterminated\ny=\"\"\n"},
        {"escapes", "[client]\npassword=a\\tb\\sc\\\\d\\qe\\n\\\"\\'\\\ny=end\\\n"},
        {"loose and underscores", "[client]\nloose-port=3307\nssl_ca=/a\nloose_user=u\n"},
        {"includes", "[client]\nuser=first\n!include " + folder / "inc.cnf" + "\n!include " +
                         folder / "none.cnf" + "\n!includedir " + folder / "conf.d" + "\nhost=last\n"},
        {"CR LF lines", "[client]\r\nuser=u\r\npassword = p \r\n"},
        {"option before a group", "user=u\n[client]\n"},
        {"group without end", "[client]\nuser=u\n[mysqldump\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string path = folder / "my.cnf";
        WriteFile(path, row.text);
        EXPECT_EQ(OursRead(path), ProgramsRead(path));
    }
}

TEST(OptionFiles, MissingFileAndSelfIncludeEndWithoutHanging) {
    TempFolder folder;
    std::string error;
    EXPECT_FALSE(ReadOptionFile(folder / "none.cnf", kGroups, error));
    EXPECT_NE(error.find("none.cnf"), std::string::npos);

    std::string loop = folder / "loop.cnf";
    WriteFile(loop, "[client]\nuser=u\n!include " + loop + "\n");
    // Running into the depth limit is no failure: each level adds its user=u before its include
    // line, and what was gathered is returned.
    std::optional<std::vector<FileOption>> options = ReadOptionFile(loop, kGroups, error);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->size(), 11u); // the file itself and ten levels of itself
}

TEST(OptionFiles, TheLastValueWinsUnderAnySpelling) {
    std::vector<FileOption> options{
        {"user", "a"}, {"ssl_ca", "/x"}, {"loose-user", "b"}, {"port", "1"}, {"password", std::nullopt}};
    // A "loose-" prefix is ignored and "_" counts as "-", so the later loose-user overrides user,
    // and ssl-ca finds ssl_ca.
    EXPECT_EQ(LastOptionValue(options, "user"), "b");
    EXPECT_EQ(LastOptionValue(options, "ssl-ca"), "/x");
    // An option given without a value yields an empty string; only an absent one yields nullopt.
    EXPECT_EQ(LastOptionValue(options, "password"), "");
    EXPECT_EQ(LastOptionValue(options, "host"), std::nullopt);
}

} // namespace
} // namespace tidewell
