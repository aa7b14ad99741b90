// The Debian package as a user gets it: made by CPack from this build, unpacked into a scratch root (never
// installed into the system, so that it runs the same as root on a fresh machine), and its programs run
// from there against the test server.
#include "files.h"
#include "process.h"
#include "test_db.h"
#include "test_support.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <sys/stat.h>

namespace tidewell {
namespace {

using namespace test;

// The alternatives of a Depends field, each without its version: "a (>= 1) | b, c" gives {{a, b}, {c}}.
std::vector<std::vector<std::string>> Dependencies(const std::string& field) {
    std::vector<std::vector<std::string>> all;
    std::stringstream entries(field);
    for (std::string entry; std::getline(entries, entry, ',');) {
        std::vector<std::string> choices;
        std::stringstream alternatives(entry);
        for (std::string choice; std::getline(alternatives, choice, '|');) {
            std::stringstream words(choice);
            std::string name;
            words >> name;
            choices.push_back(name);
        }
        all.push_back(choices);
    }
    return all;
}

// A command's standard output without its final line ends.
std::string Output(const std::string& command) {
    std::string out = RunCommand(command).out;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

bool IsInstalled(const std::string& package) {
    return Output(CommandLine({"dpkg-query", "-W", "-f=${Status}", package}) + " 2>/dev/null") ==
           "install ok installed";
}

class DebianPackage : public ::testing::Test {
protected:
    void SetUp() override {
        if (RunCommand("command -v dpkg-deb >/dev/null").code != 0)
            GTEST_SKIP() << "dpkg-deb is not installed";
        CommandOutput made = RunCommand(CommandLine({TIDEWELL_CPACK, "-G", "DEB", "-B", scratch_ / "out",
                                                     "--config", BinaryDir() + "/CPackConfig.cmake"}) +
                                        " 2>&1");
        ASSERT_EQ(made.code, 0) << made.out;
        // tidewell_<version>_<architecture>.deb
        package_ = Output("ls " + ShellQuote(scratch_ / "out") + "/tidewell_" TIDEWELL_VERSION "_*.deb");
        ASSERT_TRUE(PathExists(package_)) << made.out;
        root_ = scratch_ / "root";
        CommandOutput unpacked = RunCommand(CommandLine({"dpkg-deb", "-x", package_, root_}) + " 2>&1");
        ASSERT_EQ(unpacked.code, 0) << unpacked.out;
    }

    std::string Field(const std::string& name) {
        return Output(CommandLine({"dpkg-deb", "-f", package_, name}));
    }

    TempFolder scratch_;
    std::string package_;
    std::string root_;
};

TEST_F(DebianPackage, HoldsTheProgramsTheirDesktopEntryIconAndManualPages) {
    EXPECT_EQ(Field("Package"), "tidewell");
    EXPECT_EQ(Field("Version"), TIDEWELL_VERSION);
    for (const char* file :
         {"usr/bin/tidewell", "usr/bin/tidewell-cli", "usr/bin/tidewell-skin",
          "usr/share/applications/tidewell.desktop", "usr/share/icons/hicolor/64x64/apps/tidewell.png",
          "usr/share/man/man1/tidewell.1.gz", "usr/share/man/man1/tidewell-cli.1.gz",
          "usr/share/man/man1/tidewell-skin.1.gz", "usr/libexec/tidewell/tidewell-feed",
          "usr/share/doc/tidewell/copyright", "usr/share/doc/tidewell/changelog.gz",
          "usr/share/mime/packages/tidewell.xml"})
        EXPECT_TRUE(PathExists(root_ + "/" + file)) << file;
    EXPECT_FALSE(PathExists(root_ + "/usr/bin/tidewell-gallery")) << "the gallery is for developers";

    std::string entry = ReadFile(root_ + "/usr/share/applications/tidewell.desktop");
    for (const char* line : {"\nName=Tidewell\n", "\nName[zh_CN]=MySQL 数据库备份、恢复工具\n",
                             "\nExec=tidewell\n", "\nIcon=tidewell\n", "\nType=Application\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    EXPECT_NE(
        Output(CommandLine({"zcat", root_ + "/usr/share/man/man1/tidewell-cli.1.gz"})).find(TIDEWELL_VERSION),
        std::string::npos);
    if (RunCommand("command -v groff >/dev/null").code == 0)
        for (const char* page : {"tidewell.1.gz", "tidewell-cli.1.gz", "tidewell-skin.1.gz"}) {
            CommandOutput checked = RunCommand(CommandLine({"zcat", root_ + "/usr/share/man/man1/" + page}) +
                                               " | groff -man -ww -z 2>&1");
            EXPECT_EQ(checked.code, 0) << page;
            EXPECT_EQ(checked.out, "") << page << " does not read cleanly";
        }

    for (const char* program : {"tidewell", "tidewell-cli", "tidewell-skin"}) {
        CommandOutput version = RunCommand(CommandLine({root_ + "/usr/bin/" + program, "--version"}));
        EXPECT_EQ(version.code, 0) << program;
        EXPECT_EQ(version.out, std::string(program) + " " + TIDEWELL_VERSION + "\n");
    }
}

// The shared MIME database built from the package's type names both kinds of backup, in English and Chinese,
// and a compressed backup's longer pattern wins over the plain zstd one.
TEST_F(DebianPackage, ItsMimeTypeNamesPlainAndCompressedBackups) {
    if (RunCommand("command -v update-mime-database >/dev/null").code != 0)
        GTEST_SKIP() << "shared-mime-info is not installed";
    std::string mime = root_ + "/usr/share/mime";
    CommandOutput updated = RunCommand(CommandLine({"update-mime-database", mime}) + " 2>&1");
    ASSERT_EQ(updated.code, 0) << updated.out;
    std::string globs = ReadFile(mime + "/globs2");
    EXPECT_NE(globs.find(":application/x-tidewell-backup:*.mysql\n"), std::string::npos) << globs;
    EXPECT_NE(globs.find(":application/x-tidewell-backup-zstd:*.mysql.zst\n"), std::string::npos) << globs;
    std::string plain = ReadFile(mime + "/application/x-tidewell-backup.xml");
    EXPECT_NE(plain.find(">MySQL database backup<"), std::string::npos) << plain;
    EXPECT_NE(plain.find("xml:lang=\"zh_CN\">MySQL 数据库备份<"), std::string::npos) << plain;
    EXPECT_NE(ReadFile(mime + "/application/x-tidewell-backup-zstd.xml").find("压缩的 MySQL 数据库备份"),
              std::string::npos);
}

TEST_F(DebianPackage, DependsOnTheRunTimePackagesThatThisMachineRunsWith) {
    std::vector<std::vector<std::string>> depends = Dependencies(Field("Depends"));
    std::vector<std::string> first;
    for (const auto& choices : depends) {
        ASSERT_FALSE(choices.empty());
        first.push_back(choices.front());
        // The programs run here, so the first choice of every dependency is a real, installed package.
        EXPECT_TRUE(IsInstalled(choices.front())) << choices.front();
    }
    for (const char* needed : {"libqt6widgets6", "libmariadb3", "mariadb-client", "fonts-liberation2",
                               "fonts-wqy-microhei", "qt6-translations-l10n"})
        EXPECT_NE(std::find(first.begin(), first.end(), needed), first.end()) << needed;
}

// The package that holds the library a program loads under this name; empty when none does.
std::string OwnerOfLibrary(const std::string& program, const std::string& name) {
    std::string resolved;
    std::stringstream lines(RunCommand(CommandLine({"ldd", program})).out);
    for (std::string line; std::getline(lines, line);) {
        std::stringstream words(line);
        std::string first, arrow, path;
        words >> first >> arrow >> path;
        if (arrow != "=>")
            path = first; // the loader itself: "/lib64/ld-linux-x86-64.so.2 (0x…)"
        if (first == name || path.ends_with("/" + name))
            resolved = path;
    }
    // A merged /usr: the loader may find in /lib what the package ships in /usr/lib.
    for (const std::string& path : {resolved, "/usr" + resolved}) {
        std::string owner = Output(CommandLine({"dpkg-query", "-S", path}) + " 2>/dev/null");
        if (!resolved.empty() && !owner.empty())
            return owner.substr(0, owner.find(':'));
    }
    return {};
}

TEST_F(DebianPackage, EveryLibraryItsProgramsLoadComesFromADependency) {
    if (RunCommand("command -v objdump >/dev/null").code != 0)
        GTEST_SKIP() << "objdump is not installed";
    std::vector<std::string> depended;
    for (const auto& choices : Dependencies(Field("Depends")))
        depended.insert(depended.end(), choices.begin(), choices.end());
    for (const char* program :
         {"bin/tidewell", "bin/tidewell-cli", "bin/tidewell-skin", "libexec/tidewell/tidewell-feed"}) {
        std::string path = root_ + "/usr/" + program;
        std::stringstream lines(RunCommand(CommandLine({"objdump", "-p", path})).out);
        for (std::string line; std::getline(lines, line);) {
            std::stringstream words(line);
            std::string tag, name;
            words >> tag >> name;
            if (tag != "NEEDED")
                continue;
            std::string owner = OwnerOfLibrary(path, name);
            EXPECT_FALSE(owner.empty()) << program << " loads " << name << " from no package";
            EXPECT_NE(std::find(depended.begin(), depended.end(), owner), depended.end())
                << program << " loads " << name << " from " << owner
                << ", which the package does not depend on";
        }
    }
}

// A compressed backup goes through the packer, a compressed restore with several clients through the feeder,
// and verify reads the compressed file and restores it into a scratch database: all three need the internal
// program where the installed programs look for it.
TEST_F(DebianPackage, ItsCommandLineProgramBacksUpRestoresInParallelAndVerifiesFromTheScratchRoot) {
    auto server = TestServer::FromEnvironment();
    TIDEWELL_REQUIRE_SERVER(server);
    AdminSql admin(*server);
    std::string database = UniqueName("tw_package");
    std::string copy = database + "_copy";
    admin.Exec("CREATE DATABASE `" + database + "`");
    for (const char* table : {"a", "b", "c"}) {
        admin.Exec("CREATE TABLE `" + database + "`." + table + " (id INT PRIMARY KEY, note VARCHAR(20))");
        admin.Exec("INSERT INTO `" + database + "`." + table + " VALUES (1, '打包'), (2, '" + table + "')");
    }

    std::string passwordFile = scratch_ / "password";
    WriteFile(passwordFile, server->password + "\n");
    ::chmod(passwordFile.c_str(), 0600);
    std::vector<std::string> connection{
        "--host", server->host, "--port",          std::to_string(server->port),
        "--user", server->user, "--password-file", passwordFile};
    auto cli = [&](std::vector<std::string> args) {
        args.insert(args.begin(), root_ + "/usr/bin/tidewell-cli");
        return RunCommand(CommandLine(args) + " </dev/null 2>&1");
    };
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), connection.begin(), connection.end());
        return args;
    };

    std::string backup = scratch_ / "package.mysql.zst";
    CommandOutput backedUp = cli(with({"backup", "--database", database, "--output", backup}));
    ASSERT_EQ(backedUp.code, 0) << backedUp.out;
    EXPECT_EQ(ReadFile(backup).substr(0, 4), std::string("\x28\xb5\x2f\xfd", 4)) << "a zstd frame";
    EXPECT_TRUE(PathExists(backup + ".info"));

    CommandOutput restored = cli(with({"restore", "--database", copy, "--input", backup, "--jobs", "3"}));
    EXPECT_EQ(restored.code, 0) << restored.out;
    for (const char* table : {"a", "b", "c"}) {
        std::string from = "`" + copy + "`." + table;
        EXPECT_EQ(admin.Number("SELECT COUNT(*) AS n FROM " + from, "n"), 2) << table;
        EXPECT_EQ(admin.Checksum(copy, table), admin.Checksum(database, table)) << table;
    }

    CommandOutput verified = cli(with({"verify", backup, "--restore-test"}));
    EXPECT_EQ(verified.code, 0) << verified.out;

    // A plain backup large enough that the installed scan reads it in parts on several threads, with a table
    // whose rows are cut among the clients; its rows also come from several dump programs.
    admin.Exec("CREATE TABLE `" + database + "`.d (id INT PRIMARY KEY, t CHAR(200)) ENGINE=InnoDB");
    admin.Exec("INSERT INTO `" + database + "`.d SELECT seq, REPEAT(MD5(seq), 6) FROM seq_1_to_60000");
    std::string plain = scratch_ / "package.mysql";
    backedUp = cli(with({"backup", "--database", database, "--output", plain}));
    ASSERT_EQ(backedUp.code, 0) << backedUp.out;
    // Made by several dump programs through the installed feeder, which copies their pieces into the file.
    EXPECT_EQ(backedUp.out.find("由一个备份程序备份"), std::string::npos) << backedUp.out;
    ASSERT_GT(std::filesystem::file_size(plain), std::uintmax_t{8} << 20);
    admin.Exec("DROP DATABASE IF EXISTS `" + copy + "`");
    restored = cli(with({"restore", "--database", copy, "--input", plain, "--jobs", "3"}));
    EXPECT_EQ(restored.code, 0) << restored.out;
    for (const char* table : {"a", "b", "c", "d"}) {
        EXPECT_EQ(admin.Checksum(copy, table), admin.Checksum(database, table)) << table;
    }
    admin.Exec("DROP DATABASE IF EXISTS `" + copy + "`");
    admin.Exec("DROP DATABASE `" + database + "`");
}

// The checkers a Debian archive runs: no lintian error, a desktop entry the desktop tools accept. The
// warnings that remain are printed for whoever reads the log.
TEST_F(DebianPackage, LintianAndTheDesktopEntryValidatorFindNoError) {
    if (RunCommand("command -v lintian >/dev/null && command -v desktop-file-validate >/dev/null").code != 0)
        GTEST_SKIP() << "lintian or desktop-file-utils is not installed";
    CommandOutput lint =
        RunCommand(CommandLine({"lintian", "--allow-root", "--no-tag-display-limit", package_}) + " 2>&1");
    std::cout << lint.out;
    std::stringstream lines(lint.out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_FALSE(line.starts_with("E: ")) << line;
    CommandOutput desktop = RunCommand(
        CommandLine({"desktop-file-validate", root_ + "/usr/share/applications/tidewell.desktop"}) + " 2>&1");
    EXPECT_EQ(desktop.code, 0) << desktop.out;
    EXPECT_EQ(desktop.out.find("error"), std::string::npos) << desktop.out;
}

} // namespace
} // namespace tidewell
