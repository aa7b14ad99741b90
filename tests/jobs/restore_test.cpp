// Restores that never leave a database worse than before, and backups that stay private, against the test
// server.
#include "backup_file.h"
#include "job_scripts.h"
#include "jobs_fixture.h"
#include "option_files.h"
#include "process.h"

#include <chrono>
#include <grp.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tidewell {
namespace {

using test::Entries;
using test::JobsTest;
using test::ReadFile;
using test::RecordingHost;
using test::RunToEnd;
using test::UniqueName;
using test::WriteFile;

constexpr std::u16string_view kUnfinished = u"备份文件不完整或已损坏, 操作取消!";

unsigned ModeOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0xFFFF;
}

class RestoreTest : public JobsTest {
protected:
    // A backup made by the backup job; its path.
    std::string Backup(const std::string& database) {
        std::string file = temp / (database + ".mysql");
        EXPECT_TRUE(Run(JobKind::Backup, database, file)) << ToUtf8(LastMessage());
        return file;
    }
    // The dump text with a line put in before the completion line (at the end) or after the first "at".
    static std::string WithLine(const std::string& dump, const std::string& line, std::string_view at = {}) {
        size_t where = at.empty() ? dump.rfind("\n-- Dump completed") + 1 : dump.find(at);
        EXPECT_NE(where, std::string::npos);
        return dump.substr(0, where) + line + "\n" + dump.substr(where);
    }
    std::u16string Quoted(const std::string& text) { return u"\"" + FromUtf8(text) + u"\""; }
    std::string SafetyFolder() { return state / "tidewell/before-restore"; }
    // A dump written by the dump program itself with these options (the databases among them).
    std::string Dump(const std::string& name, const std::string& options) {
        std::string defaults = temp / "dump.cnf";
        WriteFile(defaults, OptionFileText(server->password, "\n"));
        std::string file = temp / name;
        std::string command =
            ShellQuote(ToUtf8(settings.DumpProgramPath())) +
            " --defaults-extra-file=" + ShellQuote(defaults) + " --host=" + ShellQuote(server->host) +
            " --port=" + std::to_string(server->port) + " --user=" + ShellQuote(server->user) +
            " --routines --events " + options + " > " + ShellQuote(file);
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        DeleteFileForce(defaults);
        return file;
    }
    // What a database holds: every table's rows and structure.
    std::string Contents(const std::string& database) {
        std::string print;
        for (std::string_view table : {"t", "u"})
            print +=
                std::to_string(admin->Checksum(database, table).value_or(-1)) + ":" +
                admin
                    ->Text("SHOW CREATE TABLE " + QuoteIdentifier(database) + "." + QuoteIdentifier(table),
                           "Create Table")
                    .value_or("-") +
                "\n";
        return print;
    }
    const RecordingHost::Finished& Last() { return host.finished.back(); }
};

TEST_F(RestoreTest, FilesThatCannotBeRestoredChangeNothingOnTheServer) {
    std::string source = Database("tw_src");
    Populate(source);
    std::string dump = ReadFile(Backup(source));
    std::string existing = Database("tw_existing");
    Populate(existing);
    std::string before = Fingerprint(existing);
    size_t boundary = dump.find(";\n", dump.find("INSERT INTO")) + 2;
    struct Row {
        const char* name;
        std::optional<std::string> contents; // none: no file at all
        std::u16string_view message;
    };
    const Row rows[] = {
        {"missing", std::nullopt, u"目标文件不存在!"},
        {"empty", "", kUnfinished},
        {"only blank lines", "\n\n  \n", kUnfinished},
        {"cut at a statement boundary", dump.substr(0, boundary), kUnfinished},
        {"cut mid-statement", dump.substr(0, dump.find("INSERT INTO") + 20), kUnfinished},
    };
    admin->EnableGeneralLog();
    for (const Row& row : rows) {
        std::string file = temp / (std::string(row.name) + ".mysql");
        if (row.contents)
            WriteFile(file, *row.contents);
        std::string fresh = Forget(UniqueName("tw_new"));
        for (const std::string& target : {fresh, existing}) {
            host.messages.clear();
            ASSERT_TRUE(controller->ReadyFor(JobKind::Restore));
            RestoreOptions refuse{RestoreOptions::Unfinished::Refuse};
            EXPECT_EQ(RestoreJob::Start(*controller, FromUtf8(target), FromUtf8(file), refuse),
                      JobStart::Refused)
                << row.name;
            ASSERT_EQ(host.messages.size(), 1u) << row.name << ": no question before the file is checked";
            EXPECT_EQ(LastMessage(), row.message) << row.name;
        }
        // The window asks about a file without the completion line; no leaves everything as it was.
        if (row.message == kUnfinished && row.contents && !TrimWhite(*row.contents).empty()) {
            host.answers = {kAnswerNo};
            EXPECT_EQ(RestoreJob::Start(*controller, FromUtf8(fresh), FromUtf8(file), restoreOptions),
                      JobStart::Refused);
            EXPECT_EQ(host.messages.back().type, kMessageQuestionDefaultNo) << row.name;
            EXPECT_NE(LastMessage().find(u"没有备份完成的标记"), std::u16string::npos)
                << ToUtf8(LastMessage());
        }
        EXPECT_FALSE(Exists(fresh)) << row.name;
        EXPECT_EQ(admin->LoggedStatements("CREATE DATABASE IF NOT EXISTS " + QuoteIdentifier(fresh)), 0);
    }
    EXPECT_EQ(Fingerprint(existing), before);
    EXPECT_TRUE(Entries(work).empty());
    EXPECT_FALSE(PathExists(SafetyFolder()));
    EXPECT_EQ(controller->Busy(), std::nullopt);
}

TEST_F(RestoreTest, ShellEscapesInABackupDoNotRunAndTheNewDatabaseIsDropped) {
    for (std::string escape : {"\\!", "system"}) {
        std::string ran = temp / "ran";
        std::string file = temp / "escape.mysql";
        WriteFile(file, "CREATE TABLE t (n INT);\n" + escape + " touch " + ran +
                            "\nCREATE TABLE u (n INT);\n"
                            "-- Dump completed on 2026-01-01  0:00:00\n");
        std::string target = Forget(UniqueName("tw_escape"));
        EXPECT_FALSE(Run(JobKind::Restore, target, file)) << escape;
        std::u16string message = Last().message;
        EXPECT_TRUE(message.starts_with(u"数据恢复失败!\r\nERROR at line 2")) << ToUtf8(message);
        EXPECT_TRUE(message.ends_with(u"\r\n本次恢复创建的数据库" + Quoted(target) + u"已删除。"))
            << ToUtf8(message);
        EXPECT_FALSE(PathExists(ran)) << escape << " ran";
        EXPECT_FALSE(Exists(target));
    }
}

TEST_F(RestoreTest, AClientWithoutASandboxIsNotRun) {
    // A client that knows no option at all, as an old one knows neither sandbox option.
    std::string programs = temp / "programs";
    ASSERT_TRUE(CreateFolderTree(programs));
    ASSERT_EQ(::symlink(ToUtf8(settings.DumpProgramPath()).c_str(), (programs + "/mysqldump").c_str()), 0);
    WriteFile(programs + "/mysql", "#!/bin/sh\necho \"unknown option '$2'\" >&2\nexit 2\n");
    ::chmod((programs + "/mysql").c_str(), 0700);
    host.input.dumpProgram = FromUtf8(programs + "/mysqldump");
    std::string file = temp / "b.mysql";
    WriteFile(file, "CREATE TABLE t (n INT);\n-- Dump completed\n");
    std::string target = Forget(UniqueName("tw_nosandbox"));
    ASSERT_TRUE(controller->ReadyFor(JobKind::Restore)) << ToUtf8(settings.ErrorText());
    EXPECT_EQ(RestoreJob::Start(*controller, FromUtf8(target), FromUtf8(file), restoreOptions),
              JobStart::Refused);
    EXPECT_EQ(LastMessage(),
              u"本地程序" + Quoted(programs + "/mysql") +
                  u"不支持安全模式(--sandbox 或 --commands=OFF), 无法防止备份文件中的命令被执行, "
                  u"操作取消!");
    EXPECT_FALSE(Exists(target));
    EXPECT_TRUE(Entries(work).empty());
}

TEST_F(RestoreTest, AFailedRestorePutsTheReplacedDatabaseBack) {
    std::string existing = Database("tw_existing", "CHARACTER SET utf8mb4 COLLATE utf8mb4_bin");
    Populate(existing);
    std::string before = Fingerprint(existing);
    std::string source = Database("tw_src");
    admin->Exec("CREATE TABLE " + QuoteIdentifier(source) + ".other (n INT)");
    admin->Exec("INSERT INTO " + QuoteIdentifier(source) + ".other VALUES (1), (2), (3)");
    std::string dump = ReadFile(Backup(source));
    std::string lock = UniqueName("tw_lock");

    enum class Halfway { Nothing, KillConnection, Cancel };
    struct Row {
        const char* name;
        std::string contents;
        Halfway halfway;
        std::u16string_view start;
    };
    // The client waits on a lock held here (before it locks a table, so that the fingerprint can be taken);
    // then its connection is killed, as when the server goes, or the job is cancelled.
    std::string waiting = WithLine(dump, "DO GET_LOCK('" + lock + "', 60);", "LOCK TABLES");
    const Row rows[] = {
        {"bad statement near the end", WithLine(dump, "INSERT INTO nowhere VALUES (1);"), Halfway::Nothing,
         u"数据恢复失败!\r\nERROR 1146"},
        {"connection lost halfway", waiting, Halfway::KillConnection, u"数据恢复失败!\r\nERROR 2013"},
        {"cancelled halfway", waiting, Halfway::Cancel, u"数据恢复已取消!\r\n"},
    };
    DatabaseConnection locker(server->host, server->user, server->password, server->port);
    ASSERT_EQ(locker.SelectDatabase("mysql", "utf8"), kDatabaseSelected);
    ASSERT_EQ(locker.Query("DO GET_LOCK('" + lock + "', 0)"), kDbOk);
    std::vector<std::int64_t> stopped; // the clients of earlier rows, which may linger at the lock
    for (const Row& row : rows) {
        std::string file = temp / "bad.mysql";
        WriteFile(file, row.contents);
        host.answers = {kAnswerYes};
        ASSERT_TRUE(controller->ReadyFor(JobKind::Restore));
        ASSERT_EQ(RestoreJob::Start(*controller, FromUtf8(existing), FromUtf8(file), restoreOptions),
                  JobStart::Started);
        if (row.halfway != Halfway::Nothing) {
            std::optional<std::int64_t> client;
            for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                 !client && std::chrono::steady_clock::now() < deadline;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
                controller->OnTimer(kJobTimerId);
                client = admin->ClientWaitingOn(lock, stopped);
            }
            ASSERT_TRUE(client) << "the client never reached the lock";
            stopped.push_back(*client);
            EXPECT_NE(Fingerprint(existing), before) << "half replaced by now";
            if (row.halfway == Halfway::KillConnection)
                admin->Exec("KILL CONNECTION " + std::to_string(*client));
        }
        if (row.halfway == Halfway::Cancel) {
            // Asked again and again: putting the database back is not cut short.
            while (host.timerArmed) {
                controller->Cancel();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                controller->OnTimer(kJobTimerId);
            }
        }
        RunToEnd(*controller, host);
        ASSERT_FALSE(host.finished.empty());
        EXPECT_FALSE(Last().succeeded) << row.name;
        std::vector<std::string> copies = Entries(SafetyFolder());
        ASSERT_FALSE(copies.empty());
        std::u16string message = Last().message;
        EXPECT_TRUE(message.starts_with(row.start)) << ToUtf8(message);
        EXPECT_TRUE(message.ends_with(u"\r\n数据库" + Quoted(existing) +
                                      u"已还原为恢复前的状态, 安全副本保存在" +
                                      Quoted(SafetyFolder() + "/" + copies[copies.size() - 2]) + u"。"))
            << ToUtf8(message);
        EXPECT_EQ(Fingerprint(existing), before) << row.name;
        EXPECT_TRUE(Entries(work).empty());
    }

    // A cancelled restore into a new name drops the database it created.
    std::string fresh = Forget(UniqueName("tw_fresh"));
    WriteFile(temp / "bad.mysql", waiting);
    ASSERT_TRUE(controller->ReadyFor(JobKind::Restore));
    ASSERT_EQ(RestoreJob::Start(*controller, FromUtf8(fresh), FromUtf8(temp / "bad.mysql"), restoreOptions),
              JobStart::Started);
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !admin->ClientWaitingOn(lock, stopped) && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        controller->OnTimer(kJobTimerId);
    }
    EXPECT_TRUE(Exists(fresh));
    controller->Cancel();
    RunToEnd(*controller, host);
    EXPECT_EQ(Last().message, u"数据恢复已取消!\r\n本次恢复创建的数据库" + Quoted(fresh) + u"已删除。");
    EXPECT_FALSE(Exists(fresh));
}

TEST_F(RestoreTest, ADatabaseThatCannotBeReplacedStaysAsItWas) {
    std::string existing = Database("tw_existing");
    Populate(existing);
    std::string before = Fingerprint(existing);
    std::string source = Database("tw_src");
    admin->Exec("CREATE TABLE " + QuoteIdentifier(source) + ".other (n INT)");
    std::string file = Backup(source);
    const std::string restoring =
        "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, INDEX, CREATE VIEW, SHOW VIEW, "
        "TRIGGER, CREATE ROUTINE, ALTER ROUTINE, EXECUTE, EVENT";
    struct Row {
        const char* name;
        std::string grants;
        std::u16string start;
        std::u16string_view reason;
    };
    const Row rows[] = {
        // The safety copy's dump fails: no right to lock the tables.
        {"no safety copy", restoring + ", DROP",
         u"无法为数据库" + Quoted(existing) + u"制作安全副本, 数据库没有任何改动, 操作取消!\r\n",
         u"LOCK TABLES"},
        // The copy is made, but the server refuses to drop the database.
        {"not to be dropped", restoring + ", LOCK TABLES", u"数据恢复失败!\r\n", u"Access denied"},
    };
    for (const Row& row : rows) {
        std::string user = UniqueName("tw_limited");
        Login(user, "n", row.grants + " ON " + QuoteIdentifier(existing) + ".*");
        // The dump program reads the routines' text there.
        admin->Exec("GRANT SELECT ON mysql.proc TO '" + user + "'@'" + server->host + "'");
        host.answers = {kAnswerYes};
        EXPECT_FALSE(Run(JobKind::Restore, existing, file)) << row.name;
        std::u16string message = Last().message;
        EXPECT_TRUE(message.starts_with(row.start)) << ToUtf8(message);
        EXPECT_NE(message.find(row.reason), std::u16string::npos) << ToUtf8(message);
        EXPECT_EQ(Fingerprint(existing), before) << row.name;
    }
    EXPECT_TRUE(Last().message.ends_with(u"\r\n数据库" + Quoted(existing) + u"没有任何改动。"))
        << ToUtf8(Last().message);
    EXPECT_EQ(Entries(SafetyFolder()).size(), 2u) << "only the copy that was made, with its sidecar";
}

TEST_F(RestoreTest, SidecarsAndPlainDumps) {
    // A sidecar with LF line ends.
    std::string latin = Database("tw_latin", "CHARACTER SET latin1 COLLATE latin1_general_cs");
    admin->Exec("CREATE TABLE " + QuoteIdentifier(latin) + ".t (s VARCHAR(20))");
    admin->Exec("INSERT INTO " + QuoteIdentifier(latin) + ".t VALUES ('café')");
    std::string file = Backup(latin);
    WriteFile(file + ".info", "Charset=latin1\nCollation=latin1_general_cs\n");
    std::string target = Forget(UniqueName("tw_lf"));
    ASSERT_TRUE(Run(JobKind::Restore, target, file)) << ToUtf8(Last().message);
    EXPECT_EQ(SchemaText(target, "DEFAULT_COLLATION_NAME"), "latin1_general_cs");
    EXPECT_EQ(admin->Checksum(target, "t"), admin->Checksum(latin, "t"));

    // A character set the server does not know: the database cannot be made once the file's scan is done,
    // and the job says why.
    WriteFile(file + ".info", "Charset=nosuch\r\nCollation=nosuch_bin");
    std::string unknown = Forget(UniqueName("tw_unknown"));
    EXPECT_FALSE(Run(JobKind::Restore, unknown, file));
    EXPECT_TRUE(Last().message.starts_with(u"数据恢复失败!\r\nUnknown character set"))
        << ToUtf8(Last().message);
    EXPECT_FALSE(Exists(unknown));
    EXPECT_TRUE(Entries(work).empty());

    // A plain dump without a sidecar: its SET NAMES character set with the server's default collation.
    std::string wide = Database("tw_wide", "CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci");
    Populate(wide);
    std::string plain = Backup(wide);
    DeleteFileForce(plain + ".info");
    std::string defaultCollation =
        Text("SELECT DEFAULT_COLLATE_NAME AS v FROM information_schema.CHARACTER_SETS WHERE "
             "CHARACTER_SET_NAME = 'utf8mb4'",
             "v");
    target = Forget(UniqueName("tw_plain"));
    ASSERT_TRUE(Run(JobKind::Restore, target, plain)) << ToUtf8(Last().message);
    EXPECT_EQ(SchemaText(target, "DEFAULT_CHARACTER_SET_NAME"), "utf8mb4");
    EXPECT_EQ(SchemaText(target, "DEFAULT_COLLATION_NAME"), defaultCollation);
    EXPECT_EQ(Text("SELECT txt FROM " + QuoteIdentifier(target) + ".t WHERE id = 1", "txt"), "中文字符 😀🎉");

    // A dump made without comments has no completion line: restored when the user says so.
    std::string dump = ReadFile(plain);
    WriteFile(plain, dump.substr(0, dump.rfind("-- Dump completed")));
    target = Forget(UniqueName("tw_nocomments"));
    host.messages.clear();
    host.answers = {kAnswerYes};
    ASSERT_TRUE(Run(JobKind::Restore, target, plain)) << ToUtf8(Last().message);
    EXPECT_EQ(host.messages.front().type, kMessageQuestionDefaultNo);
    EXPECT_EQ(Fingerprint(target).substr(Fingerprint(target).find('|')),
              Fingerprint(wide).substr(Fingerprint(wide).find('|')));
}

TEST_F(RestoreTest, BackupsStayPrivateAndLinksAreWrittenThrough) {
    ::umask(022);
    std::string source = Database("tw_src");
    admin->Exec("CREATE TABLE " + QuoteIdentifier(source) + ".t (n INT)");
    std::string file = temp / "b.mysql";
    ASSERT_TRUE(Run(JobKind::Backup, source, file));
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(ModeOf(file + ".info"), 0600u);

    // A replaced backup keeps the mode and group the user gave it.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_EQ(::chmod((file + ".info").c_str(), 0644), 0);
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    gid_t group = status.st_gid;
    std::vector<gid_t> groups(64);
    int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<size_t>(i)] != status.st_gid && ::chown(file.c_str(), -1, groups[i]) == 0) {
            group = groups[static_cast<size_t>(i)];
            break;
        }
    ASSERT_TRUE(Run(JobKind::Backup, source, file));
    EXPECT_EQ(ModeOf(file), 0640u);
    EXPECT_EQ(ModeOf(file + ".info"), 0644u);
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_gid, group);

    // A link is written through: it stays a link, and the file it points at holds the new backup.
    std::string folder = temp / "real";
    ASSERT_TRUE(CreateFolderTree(folder));
    WriteFile(folder + "/target.mysql", "OLD");
    ::chmod((folder + "/target.mysql").c_str(), 0604);
    std::string link = temp / "link.mysql";
    ASSERT_EQ(::symlink("real/target.mysql", link.c_str()), 0);
    ASSERT_TRUE(Run(JobKind::Backup, source, link)) << ToUtf8(Last().message);
    ASSERT_EQ(::lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_TRUE(EndsWithCompletionLine(ReadFile(folder + "/target.mysql")));
    EXPECT_EQ(ModeOf(folder + "/target.mysql"), 0604u);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"target.mysql"});

    // A folder in the backup's place is refused before anything runs.
    std::string place = temp / "folder.mysql";
    ASSERT_TRUE(CreateFolderTree(place));
    host.messages.clear();
    ASSERT_TRUE(controller->ReadyFor(JobKind::Backup));
    EXPECT_EQ(BackupJob::Start(*controller, FromUtf8(source), FromUtf8(place)), JobStart::Refused);
    EXPECT_EQ(LastMessage(), u"文件已经存在且无法被删除, 操作取消!");
    EXPECT_TRUE(Entries(place).empty());
    EXPECT_TRUE(Entries(work).empty());
    EXPECT_FALSE(host.timerArmed);
}

// A file that names its own database at its head lands in the chosen one, after a question that names both;
// a file that uses another database anywhere else, or several, is refused before the server is touched.
// Whatever happens, the databases the files name keep what they hold.
TEST_F(RestoreTest, AFileWritesOnlyIntoTheChosenDatabase) {
    std::string own = Database("tw_own");
    std::string other = Database("tw_other");
    for (const std::string& db : {own, other}) {
        admin->Exec("CREATE TABLE " + QuoteIdentifier(db) + ".t (n INT PRIMARY KEY, s TEXT)");
        admin->Exec("CREATE TABLE " + QuoteIdentifier(db) + ".u (n INT PRIMARY KEY)");
        admin->Exec("INSERT INTO " + QuoteIdentifier(db) + ".t VALUES (1, 'one'), (2, 'two')");
        admin->Exec("INSERT INTO " + QuoteIdentifier(db) + ".u VALUES (1)");
    }
    std::string expected = Contents(own);
    std::string ownFile = Dump("own.mysql", "--databases " + ShellQuote(own));
    std::string packed = ownFile + ".zst";
    ASSERT_EQ(std::system((ShellQuote(TIDEWELL_FEED_PATH) + " --pack < " + ShellQuote(ownFile) + " > " +
                           ShellQuote(packed))
                              .c_str()),
              0);
    // A failing statement in the epilogue: its line number is the file's, with the statements left out.
    std::string bad = temp / "own-bad.mysql";
    std::string ownDump = ReadFile(ownFile);
    WriteFile(bad, WithLine(ownDump, "SELECT no_such_column FROM t;"));
    size_t badLine = static_cast<size_t>(std::count(
                         ownDump.begin(), ownDump.begin() + ownDump.rfind("\n-- Dump completed") + 1, '\n')) +
                     1;
    std::string both = Dump("both.mysql", "--databases " + ShellQuote(own) + " " + ShellQuote(other));
    std::string useOther = temp / "use-other.mysql";
    // Past the head that is read before the job starts: the scan of the whole file finds it.
    admin->Exec("CREATE TABLE " + QuoteIdentifier(own) + ".pad (n INT PRIMARY KEY, s CHAR(64))");
    admin->Exec("INSERT INTO " + QuoteIdentifier(own) + ".pad SELECT seq, MD5(seq) FROM seq_1_to_20000");
    WriteFile(useOther, WithLine(ReadFile(Backup(own)), "USE " + QuoteIdentifier(other) + ";"));
    // Changed since: a file that wrote into them would undo this.
    for (const std::string& db : {own, other})
        admin->Exec("INSERT INTO " + QuoteIdentifier(db) + ".u VALUES (2)");
    std::string ownNow = Contents(own);
    std::string otherNow = Contents(other);
    admin->EnableGeneralLog();

    enum class Asked { Yes, No, Either };
    std::u16string question = u"备份文件是数据库" + Quoted(own) + u"的备份, 将恢复到数据库";
    std::u16string twoRefused =
        u"此备份文件包含多个数据库 (" + FromUtf8(own) + u", " + FromUtf8(other) + u"), 无法恢复到数据库";
    std::u16string useRefused =
        u"此备份文件在其他位置使用了数据库 (" + FromUtf8(other) + u"), 无法恢复到数据库";
    struct Row {
        std::string name;
        std::string file;
        int jobs;
        int answer;
        bool toExisting;
        Asked asked;
        std::u16string outcome; // empty: restored; else what the refusal or failure says
    };
    const Row rows[] = {
        {"own, one client", ownFile, 1, kAnswerYes, false, Asked::Yes, u""},
        {"own, four clients", ownFile, 4, kAnswerYes, false, Asked::Yes, u""},
        {"own, compressed", packed, 4, kAnswerYes, false, Asked::Yes, u""},
        {"own, over an existing one", ownFile, 4, kAnswerYes, true, Asked::Yes, u""},
        {"own, declined", ownFile, 4, kAnswerNo, false, Asked::Yes, u"refused"},
        {"own, failing", bad, 1, kAnswerYes, false, Asked::Yes,
         u"ERROR 1054 (42S22) at line " + FromUtf8(std::to_string(badLine))},
        {"two databases", both, 4, kAnswerYes, false, Asked::Either, twoRefused},
        {"two databases, over an existing one", both, 4, kAnswerYes, true, Asked::Either, twoRefused},
        {"USE of another", useOther, 4, kAnswerYes, true, Asked::No, useRefused},
    };
    // The head read before the job starts cannot see that file's USE: the job's scan refuses it.
    const std::string_view refusedByScan = "USE of another";
    for (const Row& row : rows) {
        std::string target = Forget(UniqueName("tw_into"));
        if (row.toExisting) {
            admin->Exec("CREATE DATABASE " + QuoteIdentifier(target));
            admin->Exec("CREATE TABLE " + QuoteIdentifier(target) + ".t (n INT PRIMARY KEY, s TEXT)");
            admin->Exec("CREATE TABLE " + QuoteIdentifier(target) + ".u (n INT PRIMARY KEY)");
        }
        auto state = [&] { return Exists(target) ? Contents(target) : std::string("none"); };
        std::string targetBefore = state();
        std::int64_t touchedBefore = admin->LoggedStatements("DATABASE " + QuoteIdentifier(target));
        size_t copies = PathExists(SafetyFolder()) ? Entries(SafetyFolder()).size() : 0;
        host.messages.clear();
        host.finished.clear();
        // A yes for the question about the other name, and one more for replacing the existing database.
        host.answers = {row.answer, kAnswerYes};
        restoreOptions.jobs = row.jobs;
        bool restored = Run(JobKind::Restore, target, row.file, restoreOptions);
        bool asked = !host.messages.empty() && host.messages.front().type == kMessageQuestionDefaultNo &&
                     host.messages.front().text.starts_with(question) &&
                     host.messages.front().text.find(Quoted(target)) != std::u16string::npos;
        if (row.asked != Asked::Either) {
            EXPECT_EQ(asked, row.asked == Asked::Yes) << row.name;
        }
        // Read before the checks below, which name the database themselves.
        if (row.outcome.starts_with(u"此备份文件")) {
            EXPECT_EQ(admin->LoggedStatements("DATABASE " + QuoteIdentifier(target)), touchedBefore)
                << row.name << ": the server was touched";
            EXPECT_EQ(PathExists(SafetyFolder()) ? Entries(SafetyFolder()).size() : 0, copies)
                << row.name << ": no safety copy for a refused file";
        }
        if (row.name == refusedByScan) {
            EXPECT_FALSE(host.finished.empty()) << row.name << ": the job ran its scan";
        }
        // A refusal at the start is a notice; a failure or a refusal by the scan ends the job.
        std::u16string shown = !host.finished.empty()  ? Last().message
                               : host.messages.empty() ? u""
                                                       : host.messages.back().text;
        if (row.outcome.empty()) {
            EXPECT_TRUE(restored) << row.name << ": " << ToUtf8(shown);
            EXPECT_EQ(Contents(target), expected) << row.name;
        } else {
            EXPECT_FALSE(restored) << row.name;
            if (row.outcome != u"refused") {
                EXPECT_NE(shown.find(row.outcome), std::u16string::npos) << row.name << ": " << ToUtf8(shown);
            }
            EXPECT_EQ(state(), targetBefore) << row.name;
        }
        EXPECT_EQ(Contents(own), ownNow) << row.name;
        EXPECT_EQ(Contents(other), otherNow) << row.name;
    }
}

// The dump program copies a trigger's statement as it was typed: one typed with its database in front
// (`CREATE TRIGGER db.name ... ON db.t`) would be created in that database whatever the target. Such a file
// is refused for any other database, before the server is touched, and restores into its own.
TEST_F(RestoreTest, ATriggerTypedWithItsDatabaseRestoresOnlyIntoThatDatabase) {
    std::string source = Database("tw_qual");
    std::string q = QuoteIdentifier(source);
    admin->Exec("CREATE TABLE " + q + ".t (n INT PRIMARY KEY)");
    admin->Exec("CREATE TABLE " + q + ".log (n INT)");
    admin->Exec("CREATE TRIGGER " + q + ".t_ai AFTER INSERT ON " + q +
                ".t FOR EACH ROW INSERT INTO log VALUES (NEW.n)");
    admin->Exec("INSERT INTO " + q + ".t VALUES (1), (2)");
    std::string file = temp / "qualified.mysql";
    ASSERT_TRUE(Run(JobKind::Backup, source, file)) << ToUtf8(LastMessage());
    admin->Exec("INSERT INTO " + q + ".t VALUES (3)");
    auto contents = [&] {
        return Text("SELECT CONCAT((SELECT GROUP_CONCAT(n ORDER BY n) FROM " + q +
                        ".t), '/', (SELECT "
                        "GROUP_CONCAT(n ORDER BY n) FROM " +
                        q + ".log)) AS v",
                    "v");
    };
    std::string before = contents();
    ASSERT_EQ(before, "1,2,3/1,2,3");

    for (int jobs : {1, 4}) {
        std::string target = Forget(UniqueName("tw_qual_into"));
        host.messages.clear();
        host.finished.clear();
        host.answers = {kAnswerYes, kAnswerYes};
        restoreOptions.jobs = jobs;
        EXPECT_FALSE(Run(JobKind::Restore, target, file, restoreOptions)) << jobs;
        std::u16string shown = !host.finished.empty()  ? Last().message
                               : host.messages.empty() ? u""
                                                       : host.messages.back().text;
        EXPECT_NE(shown.find(u"此备份文件在其他位置使用了数据库 (" + FromUtf8(source) + u")"),
                  std::u16string::npos)
            << ToUtf8(shown);
        EXPECT_FALSE(Exists(target)) << jobs;
        EXPECT_EQ(contents(), before) << jobs;
    }
    // Into the database it names, the trigger lands where it belongs.
    host.answers = {kAnswerYes, kAnswerYes};
    EXPECT_TRUE(Run(JobKind::Restore, source, file, restoreOptions)) << ToUtf8(LastMessage());
    EXPECT_EQ(admin->Number("SELECT COUNT(*) AS n FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = '" +
                                source + "' AND TRIGGER_NAME = 't_ai'",
                            "n"),
              1);
    EXPECT_EQ(contents(), "1,2/1,2");
}

// One changed byte in a compressed backup: the scan finds it before anything reaches the server, for a new
// database and for one that would be replaced (no safety copy is made either).
TEST_F(RestoreTest, ADamagedCompressedBackupIsRefusedBeforeTheServerIsTouched) {
    std::string source = Database("tw_zsrc");
    admin->Exec("CREATE TABLE " + QuoteIdentifier(source) + ".t (n INT PRIMARY KEY, s TEXT)");
    admin->Exec("CREATE TABLE " + QuoteIdentifier(source) + ".u (n INT PRIMARY KEY)");
    admin->Exec("INSERT INTO " + QuoteIdentifier(source) + ".t SELECT seq, MD5(seq) FROM seq_1_to_20000");
    std::string file = temp / "z.mysql.zst";
    ASSERT_TRUE(Run(JobKind::Backup, source, file)) << ToUtf8(LastMessage());
    std::string packed = ReadFile(file);
    packed[packed.size() / 2] = static_cast<char>(packed[packed.size() / 2] ^ 0x10);
    WriteFile(file, packed);
    std::string existing = Database("tw_zexisting");
    admin->Exec("CREATE TABLE " + QuoteIdentifier(existing) + ".t (n INT PRIMARY KEY, s TEXT)");
    admin->Exec("CREATE TABLE " + QuoteIdentifier(existing) + ".u (n INT PRIMARY KEY)");
    std::string before = Contents(existing);
    admin->EnableGeneralLog();
    for (const std::string& target : {Forget(UniqueName("tw_znew")), existing}) {
        host.answers = {kAnswerYes};
        size_t finished = host.finished.size();
        // The database made or dropped; the general log may have been on before.
        std::int64_t touched = admin->LoggedStatements("DATABASE " + QuoteIdentifier(target));
        EXPECT_FALSE(Run(JobKind::Restore, target, file, restoreOptions)) << target;
        // Found by the check at the start, or else by the scan.
        std::u16string shown = host.finished.size() > finished ? Last().message : LastMessage();
        EXPECT_TRUE(shown.starts_with(kUnfinished)) << ToUtf8(shown);
        EXPECT_EQ(admin->LoggedStatements("DATABASE " + QuoteIdentifier(target)), touched)
            << target << ": the server was touched";
    }
    EXPECT_EQ(Contents(existing), before);
    EXPECT_FALSE(PathExists(SafetyFolder()));
}

} // namespace
} // namespace tidewell
