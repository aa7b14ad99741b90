// The Debian package as a user gets it: made by CPack from this build, unpacked into a scratch root (never
// installed into the system, so that it runs the same as root on a fresh machine), and its programs run
// from there against the test server.
#include "files.h"
#include "process.h"
#include "test_db.h"
#include "test_support.h"

#include <algorithm>
#include <gtest/gtest.h>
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
          "usr/share/man/man1/tidewell.1", "usr/share/man/man1/tidewell-cli.1",
          "usr/share/man/man1/tidewell-skin.1"})
        EXPECT_TRUE(PathExists(root_ + "/" + file)) << file;
    EXPECT_FALSE(PathExists(root_ + "/usr/bin/tidewell-gallery")) << "the gallery is for developers";

    std::string entry = ReadFile(root_ + "/usr/share/applications/tidewell.desktop");
    for (const char* line : {"\nName=Tidewell\n", "\nName[zh_CN]=MySQL 数据库备份、恢复工具\n",
                             "\nExec=tidewell\n", "\nIcon=tidewell\n", "\nType=Application\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    EXPECT_NE(ReadFile(root_ + "/usr/share/man/man1/tidewell-cli.1").find(TIDEWELL_VERSION),
              std::string::npos);
    if (RunCommand("command -v groff >/dev/null").code == 0)
        for (const char* page : {"tidewell.1", "tidewell-cli.1", "tidewell-skin.1"}) {
            CommandOutput checked = RunCommand(
                CommandLine({"groff", "-man", "-ww", "-z", root_ + "/usr/share/man/man1/" + page}) + " 2>&1");
            EXPECT_EQ(checked.code, 0) << page;
            EXPECT_EQ(checked.out, "") << page << " does not read cleanly";
        }

    for (const char* program : {"tidewell", "tidewell-cli", "tidewell-skin"}) {
        CommandOutput version = RunCommand(CommandLine({root_ + "/usr/bin/" + program, "--version"}));
        EXPECT_EQ(version.code, 0) << program;
        EXPECT_EQ(version.out, std::string(program) + " " + TIDEWELL_VERSION + "\n");
    }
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
    for (const char* program : {"tidewell", "tidewell-cli", "tidewell-skin"}) {
        std::string path = root_ + "/usr/bin/" + program;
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

TEST_F(DebianPackage, ItsCommandLineProgramBacksUpFromTheScratchRoot) {
    auto server = TestServer::FromEnvironment();
    TIDEWELL_REQUIRE_SERVER(server);
    AdminSql admin(*server);
    std::string database = UniqueName("tw_package");
    admin.Exec("CREATE DATABASE `" + database + "`");
    admin.Exec("CREATE TABLE `" + database + "`.t (id INT PRIMARY KEY, note VARCHAR(20))");
    admin.Exec("INSERT INTO `" + database + "`.t VALUES (1, '打包')");

    std::string passwordFile = scratch_ / "password";
    WriteFile(passwordFile, server->password + "\n");
    ::chmod(passwordFile.c_str(), 0600);
    std::string backup = scratch_ / "package.mysql";
    CommandOutput run =
        RunCommand(CommandLine({root_ + "/usr/bin/tidewell-cli", "backup", "--host", server->host, "--port",
                                std::to_string(server->port), "--user", server->user, "--password-file",
                                passwordFile, "--database", database, "--output", backup}) +
                   " </dev/null 2>&1");
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_NE(ReadFile(backup).find("打包"), std::string::npos);
    EXPECT_TRUE(PathExists(backup + ".info"));
    admin.Exec("DROP DATABASE `" + database + "`");
}

} // namespace
} // namespace tidewell
