/*
 * Checks how ConnectionSettings turns typed connection boxes into stored fields, a refusal text or
 * a verified login, and how it finds a dump program. The validation tests pass a ConnectionInput
 * and a RecordingHost to Validate, then read the error text, the fields and the number of prompt
 * runs, which shows whether a connection was tried. The discovery tests build a systemd unit and
 * program files in a temporary folder and need no server. The remaining tests log in to a server
 * named by the environment, where the result of one Validate call decides whether the next one
 * connects again.
 */
#include "connection_settings.h"
#include "test_db.h"
#include "test_host.h"
#include "test_support.h"
#include "text.h"

#include <array>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tidewell {
namespace {

using test::AdminSql;
using test::RecordingHost;
using test::TempFolder;
using test::TestServer;
using test::UniqueName;
using test::WriteFile;

ConnectionInput Input(std::u16string host, std::u16string port, std::u16string user = u"root") {
    return ConnectionInput{std::move(host), std::move(port), std::move(user), u"", u"/usr/bin/mysqldump"};
}

TEST(ConnectionSettingsValidate, RefusesTheConnectionBoxesInOrderWithoutATest) {
    struct Row {
        ConnectionInput input;
        std::u16string_view message;
    };
    // A row's earlier boxes are valid, so its message also shows the order of the checks: the
    // first row has a bad port "x" as well, yet the host is reported. 99999999999 is above the
    // 32-bit maximum of 4294967295 and must be refused, not wrapped into a number that looks
    // valid.
    const Row rows[] = {
        {Input(u"  ", u"x"), u"请输入目标计算机名!"},
        {Input(u"h", u" "), u"请输入数据库访问端口!"},
        {Input(u"h", u"33a6"), u"数据库端口无效, 请更正!"},
        {Input(u"h", u"-1"), u"数据库端口无效, 请更正!"},
        {Input(u"h", u"0"), u"数据库端口无效, 请更正!"},
        {Input(u"h", u"99999999999"), u"数据库端口无效, 请更正!"},
        {Input(u"h", u"3306", u" "), u"请输入连接数据库所使用的用户名!"},
    };
    for (const Row& row : rows) {
        ConnectionSettings settings;
        RecordingHost host;
        EXPECT_FALSE(settings.Validate(row.input, host));
        EXPECT_EQ(settings.ErrorText(), row.message)
            << ToUtf8(row.input.host) << "/" << ToUtf8(row.input.port);
        EXPECT_EQ(host.promptRuns, 0);
        EXPECT_TRUE(host.messages.empty()) << "validation never shows a message itself";
    }
    // Fields before the failing step keep their new values, the refused zero port among them.
    ConnectionSettings settings;
    RecordingHost host;
    EXPECT_FALSE(settings.Validate(Input(u" db ", u"0"), host));
    EXPECT_EQ(settings.Host(), u"db");
    EXPECT_EQ(settings.Port(), 0);
}

// Writes a systemd unit and the programs it should lead to.
class Discovery : public testing::Test {
protected:
    // The ASSERT leaves only this helper when the folder can't be made; the calling test runs on.
    void Program(const std::string& path) {
        ASSERT_TRUE(CreateFolderTree(path.substr(0, path.rfind('/'))));
        WriteFile(path, "#!/bin/sh\n");
        ::chmod(path.c_str(), 0755);
    }
    // Only the second entry of names gets a file, so a search that finds this unit has gone past
    // the absent mysql.service.
    void Unit(const std::string& execStart) {
        WriteFile(temp / "units/mariadb.service", "[Service]\nType=notify\nExecStart=" + execStart + "\n");
    }
    // A new settings object for each call, so a path found earlier can't pass for a result; an
    // empty string means nothing was found.
    std::u16string Discover(std::string_view pathVariable) {
        ConnectionSettings settings;
        settings.DiscoverDumpProgram(ServiceUnitSearch{folders, names}, pathVariable);
        return settings.DumpProgramPath();
    }

    TempFolder temp;
    // Members are initialised in declaration order: temp has to exist first, and the comma
    // operator makes the folder before its path is stored.
    std::string unitFolder = (CreateFolderTree(temp / "units"), temp / "units");
    // Holds a view into unitFolder, so it must be declared after it, and unitFolder must not
    // change while the fixture lives.
    std::array<std::string_view, 1> folders{unitFolder};
    std::array<std::string_view, 2> names{"mysql.service", "mariadb.service"};
};

TEST_F(Discovery, BesideTheServerWithSbinReadAsBin) {
    Program(temp / "maria/sbin/mariadbd");
    Program(temp / "maria/bin/mariadb-dump");
    // The argument after the program is dropped and sbin becomes bin, so maria/sbin/mariadbd leads
    // to maria/bin. The empty path variable leaves the unit as the only lead.
    Unit(temp / "maria/sbin/mariadbd --basedir=/x");
    EXPECT_EQ(Discover(""), FromUtf8(temp / "maria/bin/mariadb-dump"));
    Program(temp / "maria/bin/mysqldump");
    EXPECT_EQ(Discover(""), FromUtf8(temp / "maria/bin/mysqldump")) << "mysqldump first";
}

TEST_F(Discovery, FallsBackToPathAndOtherwiseFindsNothing) {
    Program(temp / "p1/mariadb-dump");
    Program(temp / "p2/mysqldump");
    // The order of folders outranks the order of names: p1 holds only mariadb-dump and still wins
    // over mysqldump in p2. Within one folder mysqldump comes first.
    std::string path = "relative:" + (temp / "empty") + ":" + (temp / "p1") + ":" + (temp / "p2");
    EXPECT_EQ(Discover(path), FromUtf8(temp / "p1/mariadb-dump")) << "no unit";
    Unit("\"" + (temp / "quoted/sbin/mysqld") + "\"");
    Program(temp / "quoted/bin/mysqldump");
    EXPECT_EQ(Discover(path), FromUtf8(temp / "p1/mariadb-dump")) << "a quoted program is taken literally";
    EXPECT_EQ(Discover(temp / "empty"), u"");
}

class ConnectionSettingsTest : public testing::Test {
protected:
    void SetUp() override {
        server = TestServer::FromEnvironment();
        TIDEWELL_REQUIRE_SERVER(server);
        host.input =
            ConnectionInput{FromUtf8(server->host), FromUtf8(std::to_string(server->port)),
                            FromUtf8(server->user), FromUtf8(server->password), u"/usr/bin/mysqldump"};
    }
    std::optional<TestServer> server;
    RecordingHost host;
    ConnectionSettings settings;
};

TEST_F(ConnectionSettingsTest, TestsTheConnectionOnlyWhenTheLoginChanged) {
    host.input.port += u" "; // trimmed
    ASSERT_TRUE(settings.Validate(host.input, host)) << ToUtf8(settings.ErrorText());
    EXPECT_EQ(host.promptRuns, 1);
    EXPECT_EQ(host.promptTitle, u"检测数据库连接");
    EXPECT_EQ(host.promptLine, u"正在检测数据库连接...");
    EXPECT_TRUE(host.closableBeforeClose);
    EXPECT_TRUE(settings.Verified());

    // The input still equals the one just verified, so this call and the next succeed without a
    // prompt.
    EXPECT_TRUE(settings.Validate(host.input, host));
    host.input.dumpProgram = u"/usr/bin/mariadb-dump";
    EXPECT_TRUE(settings.Validate(host.input, host));
    EXPECT_EQ(host.promptRuns, 1) << "same login, and the dump program plays no part";
    EXPECT_EQ(settings.DumpProgramPath(), u"/usr/bin/mariadb-dump");

    // The sentence names the server; the server's own reason follows on a line of its own.
    host.input.password += u"wrong";
    EXPECT_FALSE(settings.Validate(host.input, host));
    EXPECT_TRUE(settings.ErrorText().starts_with(
        u"无法与MySQL数据库建立连接 (主机 " + FromUtf8(server->host) + u", 端口 " +
        FromUtf8(std::to_string(server->port)) + u"), 请检查连接参数!\r\nAccess denied for user"))
        << ToUtf8(settings.ErrorText());
    EXPECT_TRUE(settings.ConnectionFailed());
    EXPECT_FALSE(settings.Verified());
    EXPECT_FALSE(settings.Validate(host.input, host));
    // One run for the first login, none for the two calls with the same login, and one for each of
    // the two calls with the wrong password: 3.
    EXPECT_EQ(host.promptRuns, 3) << "a failed test is made again";
}

TEST_F(ConnectionSettingsTest, PasswordBlanksAreKept) {
    AdminSql admin(*server);
    std::string user = UniqueName("tw_blank");
    // The server matches the host part against where the client comes from, so the account works
    // only if the test connects from that same address.
    admin.Exec("CREATE USER '" + user + "'@'" + server->host + "' IDENTIFIED BY ' pw '");
    host.input.user = FromUtf8(user);
    host.input.password = u" pw ";
    EXPECT_TRUE(settings.Validate(host.input, host)) << ToUtf8(settings.ErrorText());
    host.input.password = u"pw";
    EXPECT_FALSE(settings.Validate(host.input, host));
    admin.Exec("DROP USER '" + user + "'@'" + server->host + "'");
}

TEST_F(ConnectionSettingsTest, RefusesTheDumpProgramAfterTheTest) {
    TempFolder temp;
    struct Row {
        std::u16string path;
        std::u16string_view message;
    };
    // The name is compared exactly, case and extension included, and a bare name without a folder
    // is refused too. Only a path with an accepted name gets as far as the check that the file
    // exists.
    const Row rows[] = {
        {u"", u"无法通过自动方式找到本地数据库备份程序\"mysqldump\"或\"mariadb-dump\"，请用手动方式指定!"},
        {u"mysqldump", u"无效的本地数据库备份程序, 应为\"mysqldump\"或\"mariadb-dump\"，请重新指定!"},
        {u"/usr/bin/MySQLDump",
         u"无效的本地数据库备份程序, 应为\"mysqldump\"或\"mariadb-dump\"，请重新指定!"},
        {u"/usr/bin/mysqldump.exe",
         u"无效的本地数据库备份程序, 应为\"mysqldump\"或\"mariadb-dump\"，请重新指定!"},
        {FromUtf8(temp / "mysqldump"), u"本地数据库备份程序\"mysqldump\"不存在，请检查!"},
        {FromUtf8(temp / "mariadb-dump"), u"本地数据库备份程序\"mariadb-dump\"不存在，请检查!"},
    };
    for (const Row& row : rows) {
        host.input.dumpProgram = row.path;
        EXPECT_FALSE(settings.Validate(host.input, host)) << ToUtf8(row.path);
        EXPECT_EQ(settings.ErrorText(), row.message) << ToUtf8(row.path);
        EXPECT_EQ(settings.DumpProgramPath(), row.path) << "kept as typed";
    }
    // Six refusals share one connection test: the first row verifies the login, and a refused dump
    // program doesn't undo that.
    EXPECT_EQ(host.promptRuns, 1);
}

} // namespace
} // namespace tidewell
