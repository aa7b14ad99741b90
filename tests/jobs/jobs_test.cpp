/*
 * Drives backup and restore jobs through the real dump and client programs against a test server,
 * and checks messages, files, databases, progress and history records. Two plain tests cover the
 * input checks and the gate; the fixture cases make databases, pass ReadyFor, start a job, carry
 * it to its end and then compare source with target. Run does those steps in one call. Cases that
 * look at a job under way call ReadyFor, Start and RunToEnd themselves, several with a lock held
 * on a second connection. Such a lock must be released, or the job cancelled or killed, before
 * RunToEnd, or the job cannot end.
 */
#include "backup_job.h"
#include "files.h"
#include "job_controller.h"
#include "job_history.h"
#include "job_inputs.h"
#include "job_progress.h"
#include "jobs_fixture.h"
#include "process.h"
#include "restore_job.h"
#include "test_db.h"
#include "test_host.h"
#include "test_support.h"
#include "text.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tidewell {
namespace {

using test::AdminSql;
using test::Entries;
using test::IsolatedHome;
using test::JobsTest;
using test::ReadFile;
using test::RecordingHost;
using test::RunToEnd;
using test::SecretWatch;
using test::TempFolder;
using test::TestServer;
using test::UniqueName;
using test::WriteFile;

// The process id of "/bin/sh <script>", found among the running processes.
int ShellRunning(const std::string& script) {
    // The kernel ends each argument in a process's command line with a NUL, the last one too.
    // Comparing the whole text therefore matches a shell with this script as its sole argument,
    // and not a program that merely mentions the path.
    std::string wanted = std::string("/bin/sh") + '\0' + script + '\0';
    // With an error code the iterator does not throw when the folder cannot be opened: the loop
    // has nothing to visit and the result is -1.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        std::string name = entry.path().filename().string();
        // Besides the numbered process folders, /proc has names such as "self", on which stoi
        // would throw.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (ProcessCommandLine(std::stoi(name)) == wanted)
            return std::stoi(name);
    }
    // Not found is an ordinary answer, as the shell may not have started yet; callers ask again
    // until a deadline.
    return -1;
}

// The checks of a job's two inputs, in the order the pages show their boxes.
TEST(JobInputs, TheFirstWrongInputIsNamed) {
    // The file is empty, so the rows that accept it show that this check asks for a name and a
    // file that exists, not for a usable dump. Its mixed-case name shows that the case of the
    // ending does not matter.
    TempFolder folder;
    std::string existing = folder / "kept.MySQL.ZST";
    WriteFile(existing, "");
    struct Row {
        JobKind kind;
        std::string database, file;
        std::u16string message;
    };
    // Blank means empty or just spaces and tabs. Of the endings, ".mysql" and ".mysql.zst" pass,
    // while ".zst" alone and ".mysql.gz" do not. The last row has spaces around both inputs and
    // passes, so they are trimmed before the file is looked up. An empty message stands for
    // accepted.
    const Row rows[] = {
        {JobKind::Backup, " ", "a.mysql", u"请输入要备份的数据库名!"},
        {JobKind::Restore, "", existing, u"请输入恢复后的数据库名!"},
        {JobKind::Backup, "d", " \t", u"请设置备份文件名称!"},
        {JobKind::Restore, "d", "", u"请选择用于恢复的备份文件!"},
        {JobKind::Backup, "d", folder / "a.sql", u"备份文件名不合法!"},
        {JobKind::Backup, "d", folder / "a.zst", u"备份文件名不合法!"},
        {JobKind::Restore, "d", folder / "a.mysql.gz", u"备份文件名不合法!"},
        // A restore reads its file; a backup writes one that need not be there yet.
        {JobKind::Restore, "d", folder / "missing.mysql", u"目标文件不存在!"},
        {JobKind::Backup, "d", folder / "new.MYSQL", u""},
        {JobKind::Backup, "d", folder / "new.mysql.zst", u""},
        {JobKind::Restore, " d ", " " + existing + " ", u""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(JobInputError(row.kind, row.database, row.file), row.message)
            << row.database << " " << row.file;
}

// A plain test without the fixture: the gate turns a blank host name away before a server is
// needed.
TEST(JobControllerGate, ValidatesOnlyForTheJobPages) {
    RecordingHost host;
    ConnectionSettings settings;
    TempFolder work;
    JobController controller(host, settings, work.Path());
    // A host name of one space fails the validation. The gate without a job kind lets it through,
    // since that form asks just whether a job is running, as the cases with a running job show.
    host.input.host = u" ";
    EXPECT_TRUE(controller.ReadyFor(std::nullopt));
    EXPECT_TRUE(host.messages.empty());
    for (JobKind kind : {JobKind::Backup, JobKind::Restore}) {
        EXPECT_FALSE(controller.ReadyFor(kind));
        ASSERT_FALSE(host.messages.empty());
        EXPECT_EQ(host.messages.back().text, u"请输入目标计算机名!");
        EXPECT_EQ(host.messages.back().type, kMessageNotice);
    }
    // A refusal at the gate must leave no job behind, so the window may close and nothing counts
    // as busy.
    EXPECT_TRUE(controller.OnCloseRequest());
    EXPECT_EQ(controller.Busy(), std::nullopt);
}

// Covers the object kinds a backup has to carry: tables with binary and four-byte text, a trigger,
// a view, a procedure and an event.
TEST_F(JobsTest, Utf8mb4RoundTripKeepsDataObjectsAndCharacterSet) {
    std::string source = Database("tw_src", "CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci");
    Populate(source);
    DatabaseConnection inside(server->host, server->user, server->password, server->port);
    ASSERT_EQ(inside.SelectDatabase(source, "utf8mb4"), kDatabaseSelected);
    // DISABLE keeps the event from firing. If it ran, it would empty the audit table between the
    // backup and the comparison of checksums.
    ASSERT_EQ(inside.Query("CREATE EVENT e ON SCHEDULE EVERY 1 DAY DISABLE DO DELETE FROM audit"), kDbOk);

    std::string file = temp / "full.mysql";
    ASSERT_TRUE(Run(JobKind::Backup, source, file)) << ToUtf8(LastMessage());
    EXPECT_TRUE(host.finished.back().message.starts_with(u"数据备份已经完成!\r\n文件: "));
    // The host notes what was busy while the closing message was shown: 1 for this backup and 2
    // for the restore further down. The job must not count as over until the user has seen its
    // result.
    EXPECT_EQ(host.finished.back().busyMeanwhile, 1) << "still busy while the message is up";
    // The comparison is exact: lines are parted by CR LF and there is no line end after the last
    // one. The sidecar of a safety copy has no Contents line.
    EXPECT_EQ(ReadFile(file + ".info"), "Charset=utf8mb4\r\nCollation=utf8mb4_unicode_ci\r\nContents=all");
    // The whole listing is compared so that a partial or temporary file left beside the backup
    // would show. The work folder is here because the fixture makes it below the same temporary
    // folder.
    EXPECT_EQ(Entries(temp.Path()), (std::vector<std::string>{"full.mysql", "full.mysql.info", "work"}));

    // Forget creates nothing; it just notes the name for TearDown to drop. The restore thus meets
    // a database that does not exist and has to create it, and asks no question.
    std::string target = Forget(UniqueName("tw_dst"));
    ASSERT_TRUE(Run(JobKind::Restore, target, file)) << ToUtf8(host.finished.back().message);
    EXPECT_TRUE(host.finished.back().message.starts_with(u"数据恢复已经完成!\r\n文件: " + FromUtf8(file)));
    EXPECT_TRUE(host.finished.back().message.ends_with(u"\r\n目标数据库: " + FromUtf8(target)))
        << "a new database has no safety copy: " << ToUtf8(host.finished.back().message);
    EXPECT_EQ(host.finished.back().busyMeanwhile, 2);

    // In the source, the trigger wrote two audit rows for the two rows put into t. If the restore
    // fired the trigger again while loading t, audit would gain rows and its checksum would
    // differ.
    for (std::string table : {"t", "audit"})
        EXPECT_EQ(admin->Checksum(target, table), admin->Checksum(source, table)) << table;
    // Reading through the view proves that it works in the target. The emoji need four bytes each
    // in UTF-8, so a step that went through the three-byte character set would damage them.
    EXPECT_EQ(Text("SELECT txt FROM " + QuoteIdentifier(target) + ".v WHERE id = 1", "txt"), "中文字符 😀🎉");
    for (std::string column : {"DEFAULT_CHARACTER_SET_NAME", "DEFAULT_COLLATION_NAME"})
        EXPECT_EQ(SchemaText(target, column), SchemaText(source, column)) << column;
    auto routine = [&](const std::string& database) {
        return Text(
            "SELECT ROUTINE_DEFINITION AS d FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = '" +
                admin->Escape(database) + "' AND ROUTINE_NAME = 'p'",
            "d");
    };
    EXPECT_EQ(routine(target), routine(source));
    EXPECT_NE(routine(target), "<none>");
    // Each text holds the table to count in and the column to filter by, so the query becomes for
    // instance "... FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = 'name'".
    for (std::string kind : {"TRIGGERS WHERE TRIGGER_SCHEMA", "EVENTS WHERE EVENT_SCHEMA"})
        EXPECT_EQ(admin->Number("SELECT COUNT(*) AS n FROM information_schema." + kind + " = '" +
                                    admin->Escape(target) + "'",
                                "n"),
                  1)
            << kind;
}

// Puts quotes, spaces, percent signs, a dollar sign and a backslash into names, path and password,
// since these pass through SQL, a shell script and an option file, each with its own quoting.
TEST_F(JobsTest, Latin1RoundTripWithOddNamesPasswordAndPath) {
    std::string source = Database("tw_o'd %b", "CHARACTER SET latin1 COLLATE latin1_swedish_ci");
    admin->Exec("CREATE TABLE " + QuoteIdentifier(source) + ".t (s VARCHAR(20)) CHARACTER SET latin1");
    admin->Exec("INSERT INTO " + QuoteIdentifier(source) + ".t VALUES ('café'), ('naïve ß')");
    std::string password = R"(p"w\ d x)";
    // Login also puts the new account into the host's input, so the jobs from here on connect with
    // the odd password.
    Login(UniqueName("tw_odd"), password, "ALL PRIVILEGES ON *.*");

    std::string folder = temp / "100% 'sure' $x";
    ASSERT_TRUE(CreateFolderTree(folder));
    std::string file = folder + "/o'd %b.mysql";
    // The job is started by hand and not with Run, because the folder and the script have to be
    // looked at before the job ends and they are removed.
    ASSERT_TRUE(controller->ReadyFor(JobKind::Backup)) << ToUtf8(settings.ErrorText());
    ASSERT_EQ(BackupJob::Start(*controller, FromUtf8(source), FromUtf8(file)), JobStart::Started);
    // The password reaches the dump program through the pipe handed to the script, never through a file.
    struct stat status {};
    std::string jobFolder = JobFolder();
    EXPECT_FALSE(PathExists(jobFolder + "/Backup.cnf"));
    ASSERT_EQ(::stat(jobFolder.c_str(), &status), 0);
    // The mask drops the file type bits that stat returns with the permissions. 0700 keeps other
    // accounts out of the folder.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    std::string script = ReadFile(jobFolder + "/Backup.sh");
    // Searching for the first three characters also finds a copy of the password in which the
    // backslash after them was doubled.
    EXPECT_EQ(script.find("p\"w"), std::string::npos);
    // The path /dev/fd/3 names descriptor 3 of the process that opens it. The dump program can
    // treat it as an option file as long as the script passes that descriptor on open.
    EXPECT_NE(script.find("option_file='/dev/fd/3'\n"), std::string::npos);
    EXPECT_NE(script.find(" --defaults-extra-file=\"$option_file\""), std::string::npos);
    RunToEnd(*controller, host);
    ASSERT_TRUE(host.finished.back().succeeded) << ToUtf8(host.finished.back().message);
    EXPECT_EQ(ReadFile(file + ".info"), "Charset=latin1\r\nCollation=latin1_swedish_ci\r\nContents=all");

    // The "%s" in the name would be swallowed or replaced if a command or message were built with
    // the name as a format string.
    std::string target = Forget(UniqueName("tw_r'e %s"));
    ASSERT_TRUE(Run(JobKind::Restore, target, file)) << ToUtf8(LastMessage());
    EXPECT_EQ(admin->Checksum(target, "t"), admin->Checksum(source, "t"));
    // A database that the restore creates takes the collation of the backup. One that already
    // exists keeps its own, which the case for restoring over a database checks.
    EXPECT_EQ(SchemaText(target, "DEFAULT_COLLATION_NAME"), "latin1_swedish_ci");
}

// As the window runs its jobs: a backup (plain and compressed) and restores over the database, with their
// safety copies and four clients fed by the feeder, each client with a pipe of its own. Meanwhile no file
// under the work folder, the user's folders or the target's holds the password or bears an option file's
// name; the password has quotes and backslashes, so that a client that reads a mangled text fails.
TEST_F(JobsTest, TheWindowsJobsPutThePasswordIntoNoFile) {
    std::string source = Database("tw_watch");
    Populate(source);
    std::string password = R"(w"a\t ch'd)";
    Login(UniqueName("tw_watch"), password, "ALL PRIVILEGES ON *.*");
    std::string target = Database("tw_watch_t");
    // The watch must be running before the first job, and needs the password that Login has just
    // set. It covers the three places where files may appear: the test's folder, the state folder
    // with the safety copies, and the home folder.
    SecretWatch watch({temp.Path(), state.Path(), IsolatedHome()}, password);
    for (std::string file : {temp / "w.mysql", temp / "w.mysql.zst"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(Run(JobKind::Backup, source, file)) << ToUtf8(LastMessage());
        // The target exists in both passes, so each restore asks before it overwrites and needs a
        // Yes.
        host.answers.push_back(kAnswerYes);
        ASSERT_TRUE(Run(JobKind::Restore, target, file, restoreOptions)) << ToUtf8(LastMessage());
        EXPECT_EQ(admin->Checksum(target, "t"), admin->Checksum(source, "t"));
    }
    int rounds = watch.Rounds();
    EXPECT_EQ(watch.Stop(), std::vector<std::string>{});
    // A watch that never looked would also report nothing found. The count of rounds shows that
    // the empty result means something.
    EXPECT_GT(rounds, 20) << "the watch looked while the jobs ran";
}

// Without a password there is nothing to hide from the command line, so neither the file nor the
// option that names one may appear.
TEST_F(JobsTest, AnEmptyPasswordWritesNoOptionFile) {
    std::string source = Database("tw_nopw");
    Login(UniqueName("tw_nopw"), "", "ALL PRIVILEGES ON " + QuoteIdentifier(source) + ".*");
    ASSERT_TRUE(controller->ReadyFor(JobKind::Backup)) << ToUtf8(settings.ErrorText());
    ASSERT_EQ(BackupJob::Start(*controller, FromUtf8(source), FromUtf8(temp / "b.mysql")), JobStart::Started);
    // Both looks into the job folder come before RunToEnd, as the folder goes away with the job
    // and JobFolder expects exactly one entry.
    EXPECT_FALSE(PathExists(JobFolder() + "/Backup.cnf"));
    EXPECT_EQ(ReadFile(JobFolder() + "/Backup.sh").find("--defaults-extra-file"), std::string::npos);
    RunToEnd(*controller, host);
    EXPECT_TRUE(host.finished.back().succeeded) << ToUtf8(host.finished.back().message);
}

// Follows one database through a refused restore, an accepted one with a safety copy, and a
// restore of that copy into a new name.
TEST_F(JobsTest, RestoringOverAnExistingDatabaseAsksFirstAndReplacesIt) {
    std::string source = Database("tw_src");
    admin->Exec("CREATE TABLE " + QuoteIdentifier(source) + ".t (n INT)");
    admin->Exec("INSERT INTO " + QuoteIdentifier(source) + ".t VALUES (1), (2)");
    std::string file = temp / "b.mysql";
    ASSERT_TRUE(Run(JobKind::Backup, source, file));
    // The collation and the extra table mark this database as distinct from the backup. Afterwards
    // the collation must still be there, the table "other" must be gone, and its row with 7 must
    // be in the safety copy.
    std::string existing = Database("tw_existing", "CHARACTER SET latin1 COLLATE latin1_general_cs");
    admin->Exec("CREATE TABLE " + QuoteIdentifier(existing) + ".t (n INT)");
    admin->Exec("CREATE TABLE " + QuoteIdentifier(existing) + ".other (n INT)");
    admin->Exec("INSERT INTO " + QuoteIdentifier(existing) + ".other VALUES (7)");
    std::string reader = UniqueName("tw_grant");
    Login(reader, "g", "SELECT ON " + QuoteIdentifier(existing) + ".*");
    // Login switched the input to the account it made. That account is wanted just for its grant,
    // so the jobs go back to the server's own user.
    host.input.user = FromUtf8(server->user);
    host.input.password = FromUtf8(server->password);

    // No: nothing written, nothing started.
    host.answers = {kAnswerNo};
    ASSERT_TRUE(controller->ReadyFor(JobKind::Restore));
    EXPECT_EQ(RestoreJob::Start(*controller, FromUtf8(existing), FromUtf8(file), restoreOptions),
              JobStart::Refused);
    EXPECT_EQ(LastMessage(),
              u"数据库\"" + FromUtf8(existing) +
                  u"\"已经存在，继续操作将原有数据将会被覆盖(覆盖前先为原有数据库制作安全副本, "
                  u"恢复失败时自动还原)，是否继续?");
    EXPECT_EQ(host.messages.back().type, kMessageQuestion);
    EXPECT_TRUE(Entries(work).empty());
    EXPECT_FALSE(host.timerArmed);
    EXPECT_EQ(controller->Busy(), std::nullopt);

    // Yes: while the safety copy waits for the table lock held here, the job counts as running.
    DatabaseConnection locker(server->host, server->user, server->password, server->port);
    ASSERT_EQ(locker.SelectDatabase(existing, "utf8"), kDatabaseSelected);
    // The dump for the safety copy has to read t, which a write lock on another connection
    // prevents. The job therefore stays under way for the checks below without any timing.
    ASSERT_EQ(locker.Query("LOCK TABLES t WRITE"), kDbOk);
    host.answers = {kAnswerYes};
    ASSERT_EQ(RestoreJob::Start(*controller, FromUtf8(existing), FromUtf8(file), restoreOptions),
              JobStart::Started);
    // One tick lets the controller look at its job. It must find it still running and not take the
    // wait for an end.
    controller->OnTimer(kJobTimerId);
    EXPECT_EQ(controller->Busy(), JobKind::Restore);
    EXPECT_FALSE(controller->ReadyFor(std::nullopt));
    EXPECT_EQ(LastMessage(), u"正在进行数据恢复，请稍候再试!");
    EXPECT_FALSE(controller->OnCloseRequest());
    EXPECT_EQ(LastMessage(), u"正在进行数据恢复，请稍候再试!");
    // The lock has to go before RunToEnd, because the safety copy waits for it and the job could
    // not finish.
    ASSERT_EQ(locker.Query("UNLOCK TABLES"), kDbOk);
    RunToEnd(*controller, host);
    ASSERT_TRUE(host.finished.back().succeeded) << ToUtf8(host.finished.back().message);
    std::u16string done = host.finished.back().message;
    EXPECT_TRUE(done.starts_with(u"数据恢复已经完成!\r\n文件: " + FromUtf8(file))) << ToUtf8(done);
    // The box says where the restore went and where the database it replaced was kept.
    std::u16string copyLine = u"\r\n安全副本: ";
    ASSERT_NE(done.find(u"\r\n目标数据库: " + FromUtf8(existing) + copyLine), std::u16string::npos)
        << ToUtf8(done);
    // The path is taken from the label to the end of the message, so the line with the safety copy
    // has to stay the last one. The assertion above makes sure that the label is there to be
    // found.
    std::string copy = ToUtf8(done.substr(done.find(copyLine) + copyLine.size()));
    EXPECT_TRUE(copy.ends_with(".mysql") && ReadFile(copy).find("-- Dump completed") != std::string::npos)
        << copy;
    EXPECT_TRUE(Entries(work).empty());

    // Exactly the backup's tables, in the database's own defaults; its grants stay.
    EXPECT_EQ(
        Text("SELECT GROUP_CONCAT(TABLE_NAME) AS v FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" +
                 admin->Escape(existing) + "'",
             "v"),
        "t");
    EXPECT_EQ(admin->Checksum(existing, "t"), admin->Checksum(source, "t"));
    EXPECT_EQ(SchemaText(existing, "DEFAULT_COLLATION_NAME"), "latin1_general_cs");
    // The table mysql.db has a row for an account's rights on a database, so a count of 1 means
    // that the reader's SELECT grant still stands after the tables were replaced.
    EXPECT_EQ(admin->Number("SELECT COUNT(*) AS n FROM mysql.db WHERE User = '" + admin->Escape(reader) +
                                "' AND Db = '" + admin->Escape(existing) + "'",
                            "n"),
              1);

    // The safety copy holds the database as it was, for the user alone, and restores.
    std::string folder = state / "tidewell/before-restore";
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // Entries sorts the names, and a name sorts before a longer one that begins with it, so the
    // dump comes first and its ".info" second. Two entries also show that the refused restore made
    // no copy.
    std::vector<std::string> copies = Entries(folder);
    ASSERT_EQ(copies.size(), 2u) << testing::PrintToString(copies);
    EXPECT_TRUE(copies[0].starts_with(existing + "-")) << copies[0];
    EXPECT_EQ(copies[1], copies[0] + ".info");
    for (const std::string& name : copies) {
        ASSERT_EQ(::stat((folder + "/" + name).c_str(), &status), 0);
        // The copy holds the full contents of a database, so its files are readable and writable
        // by their owner alone.
        EXPECT_EQ(status.st_mode & 0777, 0600u) << name;
    }
    EXPECT_EQ(ReadFile(folder + "/" + copies[1]), "Charset=latin1\r\nCollation=latin1_general_cs");
    std::string back = Forget(UniqueName("tw_back"));
    ASSERT_TRUE(Run(JobKind::Restore, back, folder + "/" + copies[0]))
        << ToUtf8(host.finished.back().message);
    // This table was removed from the database by the restore. Finding its row here proves that
    // the copy was taken before anything was replaced.
    EXPECT_EQ(admin->Number("SELECT n FROM " + QuoteIdentifier(back) + ".other", "n"), 7);
    EXPECT_EQ(SchemaText(back, "DEFAULT_COLLATION_NAME"), "latin1_general_cs");
}

TEST_F(JobsTest, AFailedDumpIsReportedAndKeepsTheEarlierBackup) {
    std::string source = Database("tw_src");
    admin->Exec("CREATE TABLE " + QuoteIdentifier(source) + ".t (n INT) ENGINE=MyISAM");
    // Allowed to read, not to lock the tables, which a table outside transactions needs for the dump.
    Login(UniqueName("tw_reader"), "r", "SELECT ON " + QuoteIdentifier(source) + ".*");
    std::string file = temp / "b.mysql";
    // The earlier files hold marker texts, so the checks after the failure can tell whether either
    // was rewritten, even in part.
    WriteFile(file, "EARLIER");
    WriteFile(file + ".info", "Charset=latin1\r\nCollation=latin1_bin");

    EXPECT_FALSE(Run(JobKind::Backup, source, file));
    ASSERT_EQ(host.finished.size(), 1u);
    std::u16string message = host.finished.back().message;
    EXPECT_TRUE(message.starts_with(u"数据备份失败!\r\n")) << ToUtf8(message);
    EXPECT_NE(message.find(u"LOCK TABLES"), std::u16string::npos) << ToUtf8(message);
    // The password is a single letter, which ordinary words in the message contain as well. The
    // search therefore takes it with quotes around it.
    EXPECT_EQ(message.find(u"\"r\""), std::u16string::npos);
    EXPECT_EQ(ReadFile(file), "EARLIER");
    EXPECT_EQ(ReadFile(file + ".info"), "Charset=latin1\r\nCollation=latin1_bin");
    EXPECT_EQ(Entries(temp.Path()), (std::vector<std::string>{"b.mysql", "b.mysql.info", "work"}));

    // A restore whose client fails is a failure too.
    WriteFile(temp / "broken.mysql", "CREATE TABLE t (;\n-- Dump completed\n");
    // The reader may do no more than SELECT. The restore needs an account that can create a
    // database, so that it fails on the statement and not on rights.
    host.input.user = FromUtf8(server->user);
    host.input.password = FromUtf8(server->password);
    // Error 1064 is the server's syntax error, here for the broken CREATE TABLE. The closing "--
    // Dump completed" line lets the file pass as whole, so the failure comes from the client.
    EXPECT_FALSE(Run(JobKind::Restore, Forget(UniqueName("tw_broken")), temp / "broken.mysql"));
    EXPECT_TRUE(host.finished.back().message.starts_with(u"数据恢复失败!\r\nERROR 1064"))
        << ToUtf8(host.finished.back().message);
}

TEST_F(JobsTest, AKilledScriptEndsTheJobAsFailed) {
    std::string source = Database("tw_src");
    admin->Exec("CREATE TABLE " + QuoteIdentifier(source) + ".t (n INT)");
    DatabaseConnection locker(server->host, server->user, server->password, server->port);
    ASSERT_EQ(locker.SelectDatabase(source, "utf8"), kDatabaseSelected);
    // The lock keeps the dump waiting, so the script is still alive when the test finds and kills
    // it.
    ASSERT_EQ(locker.Query("LOCK TABLES t WRITE"), kDbOk);
    std::string file = temp / "b.mysql";
    ASSERT_TRUE(controller->ReadyFor(JobKind::Backup));
    ASSERT_EQ(BackupJob::Start(*controller, FromUtf8(source), FromUtf8(file)), JobStart::Started);
    int shell = -1;
    // Start can return before the shell shows up under its final command line, so the test looks
    // every 50 ms for up to a minute and keeps the controller's timer going meanwhile.
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         shell < 0 && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        controller->OnTimer(kJobTimerId);
        shell = ShellRunning(JobFolder() + "/Backup.sh");
    }
    // This must stop the test when no shell was found: kill with -1 as the process id signals
    // every process the user is allowed to signal.
    ASSERT_GT(shell, 0);
    EXPECT_EQ(controller->Busy(), JobKind::Backup);
    EXPECT_FALSE(controller->ReadyFor(std::nullopt));
    EXPECT_EQ(LastMessage(), u"正在进行数据备份，请稍候再试!");
    EXPECT_FALSE(controller->OnCloseRequest());

    ::kill(shell, SIGKILL);
    // SIGKILL cannot be trapped, so the script had no chance to clean up or to report a result.
    // The job must still end as failed, with an empty work folder and no partial backup.
    RunToEnd(*controller, host);
    ASSERT_EQ(host.finished.size(), 1u);
    EXPECT_FALSE(host.finished.back().succeeded);
    EXPECT_TRUE(host.finished.back().message.starts_with(u"数据备份失败!"));
    EXPECT_TRUE(Entries(work).empty()) << testing::PrintToString(Entries(work));
    EXPECT_EQ(Entries(temp.Path()), std::vector<std::string>{"work"});
    EXPECT_TRUE(controller->OnCloseRequest());
    locker.Query("UNLOCK TABLES");
}

// Runs one job for each outcome, in the order succeeded, failed, cancelled, and expects the
// records in that same order.
TEST_F(JobsTest, EveryEndedJobLeavesOneRecordInTheHistory) {
    JobHistory history(JobHistory::DefaultPath());
    std::filesystem::remove(history.Path()); // the cases may share one process and so one history
    std::string source = Database("tw_hist");
    admin->Exec("CREATE TABLE " + QuoteIdentifier(source) + ".t (n INT)");
    std::string file = temp / "h.mysql";
    ASSERT_TRUE(Run(JobKind::Backup, source, file));

    std::string garbage = temp / "garbage.mysql";
    // Whole as far as the checks before the start can tell, so that it fails in the client.
    WriteFile(garbage, "THIS IS NOT SQL;\n-- Dump completed on 2026-12-24  9:00:00\n");
    std::string target = Forget(UniqueName("tw_hist_target"));
    EXPECT_FALSE(Run(JobKind::Restore, target, garbage));

    // Cancelled while the dump waits for a table lock.
    DatabaseConnection locker(server->host, server->user, server->password, server->port);
    ASSERT_EQ(locker.SelectDatabase(source, "utf8"), kDatabaseSelected);
    ASSERT_EQ(locker.Query("LOCK TABLES t WRITE"), kDbOk);
    ASSERT_TRUE(controller->ReadyFor(JobKind::Backup));
    ASSERT_EQ(BackupJob::Start(*controller, FromUtf8(source), FromUtf8(temp / "c.mysql")), JobStart::Started);
    // Gives the dump a moment to reach the lock. The cancelled job ends while the lock is still
    // held, so it cannot have ended by completing.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(controller->Cancel());
    RunToEnd(*controller, host);
    locker.Query("UNLOCK TABLES");

    std::vector<JobRecord> records = history.Read();
    ASSERT_EQ(records.size(), 3u);
    // The underscore keeps this name apart from the fixture's member, which a local variable
    // called "server" would hide in its own initialiser.
    std::string server_ = server->host + ":" + std::to_string(server->port);
    EXPECT_EQ(records[0].kind, "backup");
    EXPECT_EQ(records[0].origin, "window");
    EXPECT_EQ(records[0].server, server_);
    EXPECT_EQ(records[0].user, server->user);
    EXPECT_EQ(records[0].database, source);
    EXPECT_EQ(records[0].file, file);
    EXPECT_EQ(records[0].size, static_cast<std::int64_t>(std::filesystem::file_size(file)));
    EXPECT_EQ(records[0].outcome, JobOutcome::Succeeded);
    EXPECT_EQ(records[0].error, "");
    EXPECT_GE(records[0].durationMs, 0);
    EXPECT_EQ(records[1].kind, "restore");
    EXPECT_EQ(records[1].database, target);
    EXPECT_EQ(records[1].file, garbage);
    EXPECT_EQ(records[1].size, static_cast<std::int64_t>(std::filesystem::file_size(garbage)));
    EXPECT_EQ(records[1].outcome, JobOutcome::Failed);
    EXPECT_TRUE(records[1].error.starts_with("ERROR 1064")) << records[1].error;
    EXPECT_EQ(records[2].outcome, JobOutcome::Cancelled);
    EXPECT_EQ(records[2].size, -1) << "a stopped backup wrote no file";
    EXPECT_EQ(ReadFile(history.Path()).find(server->password), std::string::npos);
}

// A job cancelled while its program waits for a table lock: the group gets TERM, the script cleans up, and
// the job ends as cancelled with no error lines. A dump program that shrugs off TERM is killed after the
// grace period, and the controller removes what it left.
TEST_F(JobsTest, ACancelledJobLeavesNothingAndKeepsTheEarlierFiles) {
    std::string source = Database("tw_src");
    admin->Exec("CREATE TABLE " + QuoteIdentifier(source) + ".t (n INT)");
    admin->Exec("INSERT INTO " + QuoteIdentifier(source) + ".t VALUES (1), (2)");
    std::string file = temp / "b.mysql";
    ASSERT_TRUE(Run(JobKind::Backup, source, file));
    std::string earlier = ReadFile(file);
    std::string earlierSidecar = ReadFile(file + ".info");
    // The target exists, so the restore row has a safety copy to make first, and the lock on t
    // holds it at that step.
    std::string target = Database("tw_target");
    admin->Exec("CREATE TABLE " + QuoteIdentifier(target) + ".t (n INT)");

    std::string stubborn = temp / "stubborn";
    ASSERT_TRUE(CreateFolderTree(stubborn));
    // It says when it has got past its trap, which a TERM before that would not find.
    std::string ignoring = stubborn + "/ignoring";
    // An ignored signal stays ignored in child processes, so the sleeps survive TERM as well as
    // the shell. "PART" goes to the output first, so that there is a partial dump to clean up, and
    // the marker file appears after the trap is set.
    WriteFile(stubborn + "/mysqldump", "#!/bin/sh\ntrap '' TERM\nprintf PART\n: > " + ShellQuote(ignoring) +
                                           "\nwhile :; do sleep 1; done\n");
    ::chmod((stubborn + "/mysqldump").c_str(), 0700);

    struct Row {
        const char* name;
        JobKind kind;
        std::string database;
        bool stubborn;
        std::u16string message;
    };
    for (const Row& row :
         {Row{"backup", JobKind::Backup, source, false, u"数据备份已取消!"},
          // Cancelled while its safety copy is being made: the database was not touched.
          Row{"restore", JobKind::Restore, target, false,
              u"数据恢复已取消!\r\n数据库\"" + FromUtf8(target) + u"\"没有任何改动。"},
          Row{"a dump program that ignores TERM", JobKind::Backup, source, true, u"数据备份已取消!"}}) {
        SCOPED_TRACE(row.name);
        // The host outlives the rows. Without clearing, the check for exactly one ended job would
        // count those of earlier rows, starting with the backup made above.
        host.finished.clear();
        host.answers = {kAnswerYes};
        host.input.dumpProgram =
            row.stubborn ? FromUtf8(stubborn + "/mysqldump") : settings.DumpProgramPath();
        DatabaseConnection locker(server->host, server->user, server->password, server->port);
        ASSERT_EQ(locker.SelectDatabase(row.database, "utf8"), kDatabaseSelected);
        ASSERT_EQ(locker.Query("LOCK TABLES t WRITE"), kDbOk);
        ASSERT_TRUE(controller->ReadyFor(row.kind)) << ToUtf8(settings.ErrorText());
        JobStart start =
            row.kind == JobKind::Backup
                ? BackupJob::Start(*controller, FromUtf8(row.database), FromUtf8(file))
                : RestoreJob::Start(*controller, FromUtf8(row.database), FromUtf8(file), restoreOptions);
        ASSERT_EQ(start, JobStart::Started);
        std::string folder = JobFolder();
        // Under way: the program has been started, noted by the script, and is no longer the forked shell
        // (which would swallow a TERM while it drops the script's traps).
        std::string name = row.kind == JobKind::Backup ? "Backup" : "Restore";
        std::string pidFile = folder + "/" + name + ".pid";
        auto program = [&] {
            std::string text = PathExists(pidFile) ? ReadFile(pidFile) : "";
            // The line end shows that the number was written in full. Without this check "123"
            // could be read while "12345" was still being written, and the wrong process would be
            // looked up.
            if (text.empty() || text.back() != '\n')
                return std::string();
            return ProcessCommandLine(std::stoi(text));
        };
        // Three things must hold: the noted process is alive, its command line no longer shows the
        // script, which a freshly forked shell still does, and the stubborn program has set its
        // trap.
        auto underWay = [&] {
            std::string commandLine = program();
            return !commandLine.empty() &&
                   commandLine.find(folder + "/" + name + ".sh") == std::string::npos &&
                   (!row.stubborn || PathExists(ignoring));
        };
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             !underWay() && std::chrono::steady_clock::now() < deadline;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            controller->OnTimer(kJobTimerId);
        }
        ASSERT_TRUE(underWay());
        ASSERT_EQ(controller->Busy(), row.kind);
        EXPECT_EQ(controller->Phase(), JobPhase::Running);
        // The clock starts before Cancel, so the time measured includes the whole grace period.
        auto asked = std::chrono::steady_clock::now();
        EXPECT_TRUE(controller->Cancel());
        EXPECT_EQ(controller->Phase(), JobPhase::Cancelling);
        RunToEnd(*controller, host);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        // Released after the job has ended. If the lock went earlier, the dump could finish by
        // itself and the row would no longer test the cancelling.
        locker.Query("UNLOCK TABLES");
        ASSERT_EQ(host.finished.size(), 1u);
        EXPECT_FALSE(host.finished.back().succeeded);
        EXPECT_EQ(host.finished.back().message, row.message);
        EXPECT_EQ(host.finished.back().phaseMeanwhile, JobPhase::Finishing);
        EXPECT_EQ(controller->Phase(), JobPhase::Idle);
        // A program that ignores TERM must last about the whole grace period, with 0.2 seconds
        // allowed for coarse timing; the others must end before it is over.
        if (row.stubborn)
            EXPECT_GE(seconds, JobController::kCancelGraceMs / 1000.0 - 0.2);
        else
            EXPECT_LT(seconds, JobController::kCancelGraceMs / 1000.0)
                << "ended by TERM, not by the kill after";
        EXPECT_FALSE(PathExists(folder));
        EXPECT_EQ(ReadFile(file), earlier);
        EXPECT_EQ(ReadFile(file + ".info"), earlierSidecar);
        // The listing would show the "PART" output or a new sidecar if either had been put beside
        // the earlier backup.
        EXPECT_EQ(Entries(temp.Path()),
                  (std::vector<std::string>{"b.mysql", "b.mysql.info", "stubborn", "work"}));
        EXPECT_EQ(test::ProcessesMentioning(folder), std::vector<std::string>{});
        EXPECT_EQ(test::ProcessesMentioning(stubborn), std::vector<std::string>{});
    }
    EXPECT_FALSE(controller->Cancel()) << "nothing runs";
}

// Progress read from the real programs: a backup's bar rises and never falls, names the tables in turn and
// is full only at the end; a restore held at a table shows how far the client has read in the file.
TEST_F(JobsTest, ProgressFollowsTheDumpAndTheClientsReadPosition) {
    std::string source = Database("tw_src");
    for (std::string table : {"a", "b", "c"})
        admin->Exec("CREATE TABLE " + QuoteIdentifier(source) + "." + table + " (n INT, s TEXT)");
    // seq_1_to_8000 is a virtual table of MariaDB's sequence engine. With 1000 characters in each
    // row a table takes about 8 MB in the dump, so the file has about 24 MB and table b starts
    // about a third of the way in.
    for (std::string table : {"a", "b", "c"})
        admin->Exec("INSERT INTO " + QuoteIdentifier(source) + "." + table +
                    " SELECT seq, REPEAT('x', 1000) FROM seq_1_to_8000");
    std::string file = temp / "b.mysql";
    ASSERT_TRUE(Run(JobKind::Backup, source, file));
    // With fewer than two reports the loops below would have nothing to compare and would pass
    // without proving anything.
    ASSERT_GE(host.progress.size(), 2u);
    for (size_t i = 1; i < host.progress.size(); ++i)
        EXPECT_GE(host.progress[i].fraction, host.progress[i - 1].fraction) << i;
    for (size_t i = 0; i + 1 < host.progress.size(); ++i)
        EXPECT_LT(host.progress[i].fraction, 1.0) << i;
    EXPECT_EQ(host.progress.back().percent, 100);
    EXPECT_EQ(ToUtf8(host.progress.back().table), "当前表: c (3/3)");
    // The duration is cut to whole seconds before it is formatted, as the message does: 1900 ms
    // counts as 1 second.
    EXPECT_EQ(ToUtf8(host.finished.back().message),
              "数据备份已经完成!\r\n文件: " + file + "\r\n大小: " + ToUtf8(FormatBytes(*FileSize(file))) +
                  "\r\n用时: " +
                  ToUtf8(FormatDuration(
                      std::chrono::duration_cast<std::chrono::seconds>(controller->LastSummary().duration))));
    EXPECT_EQ(controller->LastSummary().tables, 3);

    // The restore waits at the start of table b's section, which begins at a known offset, on a lock held
    // here. (Into a new name: over an existing database the safety copy would come first.)
    std::string dump = ReadFile(file);
    std::string header = "-- Table structure for table `b`\n";
    size_t sectionB = dump.find(header);
    ASSERT_NE(sectionB, std::string::npos);
    std::string lock = UniqueName("tw_lock");
    // The client stops here, with table a loaded and b not begun. The wait of 60 seconds is longer
    // than the 20 seconds the loops below have, and DO discards the result, so running out of time
    // would not itself be an error.
    dump.insert(sectionB + header.size(), "DO GET_LOCK('" + lock + "', 60);\n");
    file = temp / "held.mysql";
    WriteFile(file, dump);
    std::string target = Forget(UniqueName("tw_target"));
    DatabaseConnection locker(server->host, server->user, server->password, server->port);
    ASSERT_EQ(locker.SelectDatabase("mysql", "utf8"), kDatabaseSelected);
    // Taken before the restore starts, so that the client finds the lock held. The timeout of 0
    // means that this side does not wait; the unique name keeps other runs from holding it.
    ASSERT_EQ(locker.Query("DO GET_LOCK('" + lock + "', 0)"), kDbOk);
    host.progress.clear();
    ASSERT_TRUE(controller->ReadyFor(JobKind::Restore));
    // One client reads the file itself: its position in the file is the progress.
    restoreOptions.jobs = 1;
    ASSERT_EQ(RestoreJob::Start(*controller, FromUtf8(target), FromUtf8(file), restoreOptions),
              JobStart::Started);
    // The statement the dump program never writes leaves the file unrecognised: one client reads it, and
    // no table is named or counted.
    double expected = static_cast<double>(sectionB) / static_cast<double>(dump.size());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The scan, which reads the whole file with a progress of its own, is over once the database is made.
    while (!Exists(target) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        controller->OnTimer(kJobTimerId);
    }
    // Drops the reports of the scan. It had read the file to its end, so its last fraction could
    // satisfy the next loop at once.
    host.progress.clear();
    while ((host.progress.empty() || host.progress.back().fraction < expected - 0.001) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        controller->OnTimer(kJobTimerId);
    }
    ASSERT_FALSE(host.progress.empty());
    EXPECT_EQ(ToUtf8(host.progress.back().table), "");
    // The client reads ahead by its buffer at most (1 MB), never behind the statement it waits on.
    EXPECT_GE(host.progress.back().fraction, expected - 0.001);
    // With about 24 MB in the file, one MB of reading ahead is about 0.04, so a fraction near 0.33
    // may show as up to about 0.38 with the margin of 0.01.
    EXPECT_LE(host.progress.back().fraction, expected + (1 << 20) / static_cast<double>(dump.size()) + 0.01);
    EXPECT_NE(ToUtf8(host.progress.back().amounts).find("已读取 "), std::string::npos);
    EXPECT_NE(ToUtf8(host.progress.back().amounts).find(" / " + ToUtf8(FormatBytes(dump.size()))),
              std::string::npos)
        << ToUtf8(host.progress.back().amounts);
    locker.Query("DO RELEASE_LOCK('" + lock + "')");
    RunToEnd(*controller, host);
    ASSERT_TRUE(host.finished.back().succeeded) << ToUtf8(host.finished.back().message);
    EXPECT_EQ(host.progress.back().percent, 100);
    EXPECT_EQ(admin->Checksum(target, "c"), admin->Checksum(source, "c"));
    // For a file whose layout is not recognised the number of tables is unknown, which -1 stands
    // for, though the restore itself succeeds.
    EXPECT_EQ(controller->LastSummary().tables, -1);

    // The file as the dump program wrote it: its tables come from the scan, not views or sequences.
    admin->Exec("CREATE VIEW " + QuoteIdentifier(source) + ".v AS SELECT n FROM " + QuoteIdentifier(source) +
                ".a");
    admin->Exec("CREATE SEQUENCE " + QuoteIdentifier(source) + ".s");
    // The variable still names the held file, so this backup replaces the altered dump with a
    // fresh one that has no lock statement.
    ASSERT_TRUE(Run(JobKind::Backup, source, file));
    host.progress.clear();
    ASSERT_TRUE(Run(JobKind::Restore, Forget(UniqueName("tw_target")), file, restoreOptions));
    // The source now has five objects, but the view and the sequence do not count as tables, so
    // the total stays at three.
    EXPECT_EQ(controller->LastSummary().tables, 3);
    EXPECT_EQ(ToUtf8(host.progress.back().table), "当前表: c (3/3)");
}

// Goes through the reasons for which a job does not start. Refused is the answer for wrong inputs
// or programs, Failed for a backup file that cannot be created.
TEST_F(JobsTest, RefusalsWriteNothing) {
    std::string file = temp / "b.mysql";
    ASSERT_TRUE(controller->ReadyFor(JobKind::Backup));
    EXPECT_EQ(BackupJob::Start(*controller, FromUtf8(UniqueName("tw_missing")), FromUtf8(file)),
              JobStart::Refused);
    EXPECT_EQ(LastMessage(), u"在目标计算机上未找到指定的数据库!");

    // A folder the backup cannot go into: the message names the file the user typed and why.
    std::string source = Database("tw_src");
    test::TempFolder elsewhere;
    std::string locked = elsewhere / "read-only";
    ASSERT_TRUE(CreateFolderTree(locked));
    ::chmod(locked.c_str(), 0500);
    struct Row {
        std::string file;
        std::u16string reason;
    } rows[] = {
        {temp / "no/such/folder/b.mysql", u"文件夹\"" + FromUtf8(temp / "no/such/folder") + u"\"不存在"},
        {locked + "/b.mysql", u"文件夹\"" + FromUtf8(locked) + u"\"没有写入权限"}};
    for (const Row& row : rows) {
        // Permission bits do not stop the superuser, so the read-only folder would accept the file
        // and the row would not hold.
        if (::geteuid() == 0 && row.file.starts_with(locked))
            continue; // the superuser writes anywhere
        // Cleared for each row, as the checks expect exactly one report with one reason.
        host.fileErrors.clear();
        host.fileErrorReasons.clear();
        EXPECT_EQ(BackupJob::Start(*controller, FromUtf8(source), FromUtf8(row.file)), JobStart::Failed);
        EXPECT_EQ(host.fileErrors, std::vector<std::string>{row.file});
        EXPECT_EQ(host.fileErrorReasons, std::vector<std::u16string>{row.reason});
    }
    EXPECT_TRUE(FolderEntries(locked).empty());
    ::chmod(locked.c_str(), 0700);

    // A NUL, which no command line can carry, in the database name or in the file path.
    const std::string nul(1, '\0');
    // Each pair has the NUL in one place and is valid in the other, so the refusal can be traced
    // to that one input.
    for (auto [database, path] : {std::pair{source + nul + "x", file}, std::pair{source, file + nul}}) {
        EXPECT_EQ(BackupJob::Start(*controller, FromUtf8(database), FromUtf8(path)), JobStart::Refused);
        EXPECT_EQ(LastMessage(), u"数据库名称、主机名或用户名中含有无法使用的字符!");
        EXPECT_EQ(RestoreJob::Start(*controller, FromUtf8(database), FromUtf8(path), restoreOptions),
                  JobStart::Refused);
        EXPECT_EQ(LastMessage(), u"数据库名称、主机名或用户名中含有无法使用的字符!");
    }

    // A dump program that went away after validation, and one without its client beside it.
    std::string programs = temp / "programs";
    ASSERT_TRUE(CreateFolderTree(programs));
    // The link gives the folder a dump program but no client. The message below names a client in
    // this folder, so it is looked for beside the link and not beside the file the link points to.
    ASSERT_EQ(::symlink(ToUtf8(settings.DumpProgramPath()).c_str(), (programs + "/mysqldump").c_str()), 0);
    host.input.dumpProgram = FromUtf8(programs + "/mysqldump");
    // The gate has to pass while the link still exists. The starts below then find the programs
    // changed after the validation, and must check for themselves.
    ASSERT_TRUE(controller->ReadyFor(JobKind::Restore)) << ToUtf8(settings.ErrorText());
    WriteFile(file, "");
    EXPECT_EQ(RestoreJob::Start(*controller, FromUtf8(source), FromUtf8(file), restoreOptions),
              JobStart::Refused);
    EXPECT_EQ(LastMessage(), u"未检测到本地程序文件\"" + FromUtf8(programs) + u"/mysql\", 请检查!");
    ::unlink((programs + "/mysqldump").c_str());
    EXPECT_EQ(BackupJob::Start(*controller, FromUtf8(source), FromUtf8(file)), JobStart::Refused);
    EXPECT_EQ(LastMessage(), u"未检测到备份程序\"mysqldump\"或\"mariadb-dump\", 请检查!");

    EXPECT_TRUE(Entries(work).empty());
    // The backup file in this list is the empty one the test wrote itself, and the programs folder
    // is its own too. None of the refused starts added anything.
    EXPECT_EQ(Entries(temp.Path()), (std::vector<std::string>{"b.mysql", "programs", "work"}));
    EXPECT_FALSE(host.timerArmed);
    EXPECT_EQ(controller->Busy(), std::nullopt);
}

} // namespace
} // namespace tidewell
