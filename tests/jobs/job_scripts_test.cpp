#include "backup_file.h"
#include "file_creation.h"
#include "files.h"
#include "job_controller.h"
#include "job_folder.h"
#include "job_scripts.h"
#include "mysql_programs.h"
#include "option_files.h"
#include "piped_process.h"
#include "process.h"
#include "test_support.h"
#include "work_folder.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

namespace tidewell {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

std::string CrLf(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) {
        if (!text.empty())
            text += "\r\n";
        text += line;
    }
    return text;
}

// The fixed echo lines in code page 936, as the Windows command interpreter shows them.
constexpr std::string_view kBackupEcho1 =
    "echo \xD5\xFD\xD4\xDA\xD6\xB4\xD0\xD0\xCA\xFD\xBE\xDD\xBF\xE2\xB1\xB8\xB7\xDD"
    "\xBD\xC5\xB1\xBE, \xC7\xEB\xB2\xBB\xD2\xAA\xB9\xD8\xB1\xD5\xB4\xB0\xBF\xDA,";
constexpr std::string_view kBackupEcho2 =
    "echo \xB1\xB8\xB7\xDD\xCD\xEA\xB3\xC9\xBA\xF3\xB4\xB0\xBF\xDA\xBD\xAB\xBB\xE1"
    "\xD7\xD4\xB6\xAF\xB9\xD8\xB1\xD5!";
constexpr std::string_view kBackupEcho3 = "echo \xCA\xFD\xBE\xDD\xB1\xB8\xB7\xDD\xD6\xD0...";
constexpr std::string_view kRestoreEcho1 =
    "echo \xD5\xFD\xD4\xDA\xD6\xB4\xD0\xD0\xCA\xFD\xBE\xDD\xBF\xE2\xBB\xD6\xB8\xB4"
    "\xBD\xC5\xB1\xBE, \xC7\xEB\xB2\xBB\xD2\xAA\xB9\xD8\xB1\xD5\xB4\xB0\xBF\xDA,";
constexpr std::string_view kRestoreEcho2 =
    "echo \xBB\xD6\xB8\xB4\xCD\xEA\xB3\xC9\xBA\xF3\xB4\xB0\xBF\xDA\xBD\xAB\xBB\xE1"
    "\xD7\xD4\xB6\xAF\xB9\xD8\xB1\xD5!";
constexpr std::string_view kRestoreEcho3 = "echo \xCA\xFD\xBE\xDD\xBB\xD6\xB8\xB4\xD6\xD0...";

ScriptValues WindowsValues(bool withLogin) {
    ScriptValues v;
    v.program = R"(C:\Program Files\MySQL\bin\mysqldump.exe)";
    v.optionFile = withLogin ? R"(C:\w\Backup.cnf)" : "";
    v.host = withLogin ? "db%1" : "";
    v.port = "3307";
    v.user = withLogin ? "root" : "";
    v.database = "shop";
    v.backupFile = R"(D:\B\100%.MYSQL)";
    v.temporaryBackup = R"(D:\B\100%.MYSQL.part-x)";
    v.sidecar = R"(D:\B\100%.MYSQL.info)";
    v.temporarySidecar = R"(D:\B\100%.MYSQL.info.part-y)";
    v.errorFile = R"(C:\w\Backup.err)";
    v.runningMarker = R"(C:\w\bn.txt)";
    v.finishedMarker = R"(C:\w\bc.txt)";
    return v;
}

TEST(CmdScripts, BackupBytes) {
    std::string tail = CrLf({
        R"(set TIDEWELL_STATUS=%ERRORLEVEL%)",
        R"(if "%TIDEWELL_STATUS%"=="0" move /y "D:\B\100%%.MYSQL.info.part-y" "D:\B\100%%.MYSQL.info" >nul || set TIDEWELL_STATUS=1)",
        R"(if "%TIDEWELL_STATUS%"=="0" move /y "D:\B\100%%.MYSQL.part-x" "D:\B\100%%.MYSQL" >nul || set TIDEWELL_STATUS=1)",
        R"(if not "%TIDEWELL_STATUS%"=="0" del /f /q "D:\B\100%%.MYSQL.part-x" "D:\B\100%%.MYSQL.info.part-y" 2>nul)",
        R"(>"C:\w\bn.txt" echo %TIDEWELL_STATUS%)",
        R"( ren "C:\w\bn.txt" bc.txt)",
    });
    EXPECT_EQ(
        CmdBackupScript(WindowsValues(true)),
        CrLf({"@echo off", kBackupEcho1, kBackupEcho2, kBackupEcho3,
              R"("C:\Program Files\MySQL\bin\mysqldump.exe" --defaults-extra-file="C:\w\Backup.cnf" "shop")"
              R"( > "D:\B\100%%.MYSQL.part-x" 2> "C:\w\Backup.err" -h"db%%1" -P3307 -u"root" --lock-tables)"
              R"( --max_allowed_packet=10485760 --net_buffer_length=1048576 --routines --events)",
              tail}));
    // No password, host or user: their options are left out.
    EXPECT_EQ(CmdBackupScript(WindowsValues(false)),
              CrLf({"@echo off", kBackupEcho1, kBackupEcho2, kBackupEcho3,
                    R"("C:\Program Files\MySQL\bin\mysqldump.exe" "shop" > "D:\B\100%%.MYSQL.part-x")"
                    R"( 2> "C:\w\Backup.err" -P3307 --lock-tables)"
                    R"( --max_allowed_packet=10485760 --net_buffer_length=1048576 --routines --events)",
                    tail}));
    EXPECT_EQ(kBackupEcho1.size(), 44u);
    EXPECT_EQ(kBackupEcho2.size(), 32u);
    EXPECT_EQ(kBackupEcho3.size(), 18u);
}

TEST(CmdScripts, RestoreBytes) {
    ScriptValues v = WindowsValues(true);
    v.program = R"(C:\MySQL\bin\mysql.exe)";
    v.optionFile = R"(C:\w\Restore.cnf)";
    v.errorFile = R"(C:\w\Restore.err)";
    v.runningMarker = R"(C:\w\rn.txt)";
    v.finishedMarker = R"(C:\w\rc.txt)";
    EXPECT_EQ(
        CmdRestoreScript(v),
        CrLf({"@echo off", kRestoreEcho1, kRestoreEcho2, kRestoreEcho3,
              R"("C:\MySQL\bin\mysql.exe" --defaults-extra-file="C:\w\Restore.cnf" -h"db%%1" -P3307 -u"root")"
              R"( --max_allowed_packet=10485760 --net_buffer_length=1048576 "shop" < "d:\b\100%%.mysql")"
              R"( 2> "C:\w\Restore.err")",
              R"(>"C:\w\rn.txt" echo %ERRORLEVEL%)", R"(ren "C:\w\rn.txt" rc.txt)"}));
}

TEST(CmdScripts, RefuseWhatTheInterpreterCannotCarry) {
    for (std::string bad : {"a\"b", "a\rb", "a\nb"}) {
        for (std::string ScriptValues::*field :
             {&ScriptValues::database, &ScriptValues::host, &ScriptValues::user}) {
            ScriptValues v = WindowsValues(true);
            v.*field = bad;
            EXPECT_FALSE(CmdBackupScript(v)) << bad;
            EXPECT_FALSE(CmdRestoreScript(v)) << bad;
        }
    }
}

TEST(OptionFile, PasswordQuotedWithEscapes) {
    EXPECT_EQ(OptionFileText(R"(p"w\ d x)", "\n"), "[client]\npassword=\"p\\\"w\\\\ d x\"\n");
    EXPECT_EQ(OptionFileText("a\r\nb", "\r\n"), "[client]\r\npassword=\"a\\r\\nb\"\r\n");
}

TEST(Sidecar, WrittenAndReadBack) {
    EXPECT_EQ(SidecarText("latin1", "latin1_swedish_ci"), "Charset=latin1\r\nCollation=latin1_swedish_ci");
    struct Row {
        const char* name;
        std::u16string_view text;
        std::u16string_view characterSet;
        std::u16string_view collation;
    };
    const Row rows[] = {
        {"as written", u"Charset=latin1\r\nCollation=latin1_swedish_ci", u"latin1", u"latin1_swedish_ci"},
        {"capitals", u"CHARSET=gbk\r\nCOLLATION=gbk_bin", u"gbk", u"gbk_bin"},
        {"blank lines and indentation", u"\r\n  Charset=big5\r\n\r\n   Collation=big5_bin\r\n", u"big5",
         u"big5_bin"},
        {"blank after = kept", u"Charset= latin1", u" latin1", u"utf8_bin"},
        {"bare key ignored", u"charset=\r\ncollation=", u"utf8", u"utf8_bin"},
        {"later line wins", u"Charset=a\r\nCharset=b", u"b", u"utf8_bin"},
        {"unknown lines ignored", u"Engine=x\r\nCollation=c", u"utf8", u"c"},
        {"empty", u"", u"utf8", u"utf8_bin"},
        {"LF line ends", u"Charset=latin1\nCollation=latin1_bin\n", u"latin1", u"latin1_bin"},
        {"mixed line ends", u"Charset=latin1\r\n\nCollation=latin1_bin", u"latin1", u"latin1_bin"},
        {"blank before LF kept", u"Charset=latin1 \nCollation=x", u"latin1 ", u"x"},
    };
    for (const Row& row : rows) {
        CharacterSetNames names;
        ReadSidecarText(row.text, names);
        EXPECT_EQ(names.characterSet, row.characterSet) << row.name;
        EXPECT_EQ(names.collation, row.collation) << row.name;
    }
}

TEST(ProgramPaths, DumpProgramNamesAndTheirClients) {
    EXPECT_TRUE(IsDumpProgramPath("/usr/bin/mysqldump"));
    EXPECT_TRUE(IsDumpProgramPath("/opt/maria db/bin/mariadb-dump"));
    for (std::string_view bad : {"mysqldump", "/usr/bin/MySQLDump", "/usr/bin/mysqldump.exe",
                                 "/usr/bin/xmysqldump", "/usr/bin/mysqldump/", ""})
        EXPECT_FALSE(IsDumpProgramPath(bad)) << bad;
    EXPECT_EQ(ClientProgramPath("/usr/bin/mysqldump"), "/usr/bin/mysql");
    EXPECT_EQ(ClientProgramPath("/opt/m/bin/mariadb-dump"), "/opt/m/bin/mariadb");
}

TEST(CompletionMessage, FailureCarriesTheFirstFiveErrorLines) {
    using enum JobOutcome;
    EXPECT_EQ(CompletionMessage(JobKind::Backup, Succeeded, "ignored"), u"数据备份已经完成!");
    EXPECT_EQ(CompletionMessage(JobKind::Restore, Succeeded, ""), u"数据恢复已经完成!");
    EXPECT_EQ(CompletionMessage(JobKind::Backup, Cancelled, "ignored"), u"数据备份已取消!");
    EXPECT_EQ(CompletionMessage(JobKind::Restore, Cancelled, ""), u"数据恢复已取消!");
    EXPECT_EQ(CompletionMessage(JobKind::Restore, Failed, ""), u"数据恢复失败!");
    // The dump program's progress notes ("-- ...") are not errors.
    EXPECT_EQ(CompletionMessage(JobKind::Backup, Failed,
                                "-- Connecting to h...\none\r\n\n  two\n-- Retrieving table structure for "
                                "table t...\nthree\nfour\nfive\nsix\n"),
              u"数据备份失败!\r\none\r\ntwo\r\nthree\r\nfour\r\nfive");
    std::u16string longLine = CompletionMessage(JobKind::Restore, Failed, std::string(299, 'x') + "😀 tail");
    EXPECT_EQ(longLine, u"数据恢复失败!\r\n" + std::u16string(299, u'x') + u"...") << "cut before the pair";
}

// The POSIX scripts run for real, with a stand-in program that records its arguments.
class PosixScript : public testing::Test {
protected:
    void SetUp() override {
        folder = temp / "odd 'folder' %1";
        ASSERT_TRUE(CreateFolderTree(folder));
        values.program = folder + "/mysqldump";
        values.optionFile = std::string(kOptionTextPath);
        values.host = "h'1 $HOME";
        values.port = "3307";
        values.user = "u ser`id`";
        values.database = "o'd %b \"x\" \\";
        values.backupFile = folder + "/shop.mysql";
        values.temporaryBackup = folder + "/shop.mysql.part-1";
        values.sidecar = folder + "/shop.mysql.info";
        values.temporarySidecar = folder + "/shop.mysql.info.part-2";
        values.errorFile = folder + "/Backup.err";
        values.runningMarker = folder + "/bn.txt";
        values.finishedMarker = folder + "/bc.txt";
        values.programPidFile = folder + "/Backup.pid";
    }

    // A program that writes a little and then waits to be stopped.
    void WriteEndlessProgram() {
        WriteFile(values.program, "#!/bin/sh\nprintf PART\nexec sleep 600\n");
        ::chmod(values.program.c_str(), 0700);
    }

    void WriteProgram(int status) {
        WriteFile(values.program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                      temp.Path() +
                                      "/args'\ncat\necho 'stand-in: went wrong' >&2\nprintf OUT\nexit " +
                                      std::to_string(status) + "\n");
        ::chmod(values.program.c_str(), 0700);
    }

    // The script runs as the controller starts it: the option text in a pipe at kOptionTextFd, and the
    // unnamed dump and sidecar, when there are any, at their numbers.
    std::optional<ChildProcess> Start(const std::string& script) {
        WriteFile(folder + "/job.sh", script);
        WriteFile(values.runningMarker, "");
        UniqueFd options = PipeHolding("[client]\npassword=\"p w\"\n");
        std::vector<ChildProcess::Handed> handed{{options.Get(), kOptionTextFd}};
        if (unnamedDump.IsOpen())
            handed.insert(handed.end(),
                          {{unnamedDump.Get(), kUnnamedDumpFd}, {unnamedSidecar.Get(), kUnnamedSidecarFd}});
        std::optional<ChildProcess> shell = ChildProcess::Start({"/bin/sh", folder + "/job.sh"}, handed);
        EXPECT_TRUE(shell);
        return shell;
    }
    // The dump and the sidecar as unnamed files in the target's folder, as PrepareDumpFiles makes them.
    void UseUnnamedFiles() {
        unnamedDump = CreateUnnamedFile(folder);
        unnamedSidecar = CreateUnnamedFile(folder);
        ASSERT_TRUE(unnamedDump.IsOpen() && unnamedSidecar.IsOpen());
        ASSERT_TRUE(WriteAll(unnamedSidecar.Get(), "NEW SIDECAR"));
        values.temporaryBackupFd = kUnnamedDumpFd;
        values.temporarySidecarFd = kUnnamedSidecarFd;
    }
    int Run(const std::string& script) {
        std::optional<ChildProcess> shell = Start(script);
        return shell ? shell->Wait() : -1;
    }
    // The endless program's process id once the script has noted it and the program has got as far as its
    // wait. The pid is noted right after the fork, while the child may still be the shell that is dropping
    // the script's traps: a signal that lands there is swallowed, and the job would never end.
    int EndlessProgramPid() {
        const std::string waiting = std::string("sleep") + '\0' + "600" + '\0';
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            std::string text = PathExists(values.programPidFile) ? ReadFile(values.programPidFile) : "";
            if (!text.empty() && text.back() == '\n' && ProcessCommandLine(std::stoi(text)) == waiting)
                return std::stoi(text);
            ::usleep(10000);
        }
        return -1;
    }

    TempFolder temp;
    std::string folder;
    ScriptValues values;
    UniqueFd unnamedDump;
    UniqueFd unnamedSidecar;
};

TEST_F(PosixScript, BackupMovesTheDumpIntoPlaceOnlyOnSuccess) {
    WriteProgram(0);
    WriteFile(values.temporaryBackup, "");
    WriteFile(values.temporarySidecar, "NEW SIDECAR");
    WriteFile(values.backupFile, "OLD");
    EXPECT_EQ(Run(PosixBackupScript(values)), 0);
    EXPECT_EQ(ReadFile(values.backupFile), "OUT");
    EXPECT_EQ(ReadFile(values.sidecar), "NEW SIDECAR");
    EXPECT_FALSE(PathExists(values.temporaryBackup));
    EXPECT_FALSE(PathExists(values.temporarySidecar));
    EXPECT_FALSE(PathExists(values.runningMarker));
    EXPECT_EQ(ReadFile(values.finishedMarker), "0\n");
    // Every value arrives as one argument, unchanged; the option file comes first, "--" before the name.
    EXPECT_EQ(ReadFile(temp / "args"),
              "--defaults-extra-file=" + values.optionFile + "\n--host=" + values.host +
                  "\n--port=3307\n--user=" + values.user +
                  "\n--lock-tables\n--max_allowed_packet=10485760\n"
                  "--net_buffer_length=1048576\n--routines\n--events\n--verbose\n--\n" +
                  values.database + "\n");
}

TEST_F(PosixScript, FailedBackupKeepsTheEarlierOneAndWritesTheStatus) {
    WriteProgram(3);
    WriteFile(values.temporaryBackup, "");
    WriteFile(values.temporarySidecar, "NEW SIDECAR");
    WriteFile(values.backupFile, "OLD");
    WriteFile(values.sidecar, "OLD SIDECAR");
    ::umask(022);
    Run(PosixBackupScript(values));
    EXPECT_EQ(ReadFile(values.backupFile), "OLD");
    EXPECT_EQ(ReadFile(values.sidecar), "OLD SIDECAR");
    EXPECT_FALSE(PathExists(values.temporaryBackup));
    EXPECT_FALSE(PathExists(values.temporarySidecar));
    EXPECT_EQ(ReadFile(values.finishedMarker), "3\n");
    EXPECT_EQ(ReadFile(values.errorFile), "stand-in: went wrong\n");
    // Whatever the script makes is the user's alone, whatever the umask.
    struct stat status {};
    ASSERT_EQ(::stat(values.errorFile.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(PosixScript, AFolderInTheBackupsPlaceFailsTheBackup) {
    WriteProgram(0);
    WriteFile(values.temporaryBackup, "");
    WriteFile(values.temporarySidecar, "NEW SIDECAR");
    ASSERT_TRUE(CreateFolderTree(values.backupFile));
    Run(PosixBackupScript(values));
    EXPECT_NE(ReadFile(values.finishedMarker), "0\n");
    EXPECT_FALSE(PathExists(values.backupFile + "/shop.mysql.part-1"));
    EXPECT_FALSE(PathExists(values.temporaryBackup));
    EXPECT_FALSE(PathExists(values.sidecar)) << "the sidecar follows the dump, never goes alone";
}

TEST_F(PosixScript, RestoreFeedsTheBackupAndWritesTheStatus) {
    values.optionFile.clear();
    values.host.clear();
    values.user.clear();
    values.program = folder + "/mysql";
    values.sandbox = "--sandbox";
    WriteProgram(0);
    WriteFile(values.backupFile, "SQL TEXT\n");
    Run(PosixRestoreScript(values));
    EXPECT_EQ(ReadFile(values.finishedMarker), "0\n");
    EXPECT_EQ(ReadFile(temp / "args"),
              "--port=3307\n--sandbox\n--max_allowed_packet=10485760\n--net_buffer_length=1048576\n"
              "--loose-skip-print-query-on-error\n--\n" +
                  values.database + "\n");

    // A backup file that cannot be opened fails the script, and the reason lands in the error file.
    DeleteFileForce(values.finishedMarker);
    DeleteFileForce(values.backupFile);
    Run(PosixRestoreScript(values));
    EXPECT_NE(ReadFile(values.finishedMarker), "0\n");
    EXPECT_NE(ReadFile(values.errorFile).find("shop.mysql"), std::string::npos) << ReadFile(values.errorFile);
}

// A TERM, INT or HUP to the script alone (as the kernel sends when the program that started it dies) or a
// TERM to its whole group (a cancel) ends the program at once, removes the temporaries and reports the
// cancel; the earlier backup stays.
TEST_F(PosixScript, ASignalCancelsTheJobAndCleansUp) {
    struct Case {
        const char* name;
        int signal;
        bool wholeGroup;
        bool backup;
    };
    for (Case c : {Case{"TERM to the script", SIGTERM, false, true}, Case{"INT", SIGINT, false, true},
                   Case{"HUP", SIGHUP, false, true}, Case{"TERM to the group", SIGTERM, true, true},
                   Case{"restore, TERM to the group", SIGTERM, true, false}}) {
        SCOPED_TRACE(c.name);
        WriteEndlessProgram();
        WriteFile(values.temporaryBackup, "");
        WriteFile(values.temporarySidecar, "NEW SIDECAR");
        WriteFile(values.backupFile, "OLD");
        DeleteFileForce(values.finishedMarker);
        DeleteFileForce(values.programPidFile);
        std::optional<ChildProcess> shell =
            Start(c.backup ? PosixBackupScript(values) : PosixRestoreScript(values));
        ASSERT_TRUE(shell);
        int program = EndlessProgramPid();
        ASSERT_GT(program, 0);
        ASSERT_EQ(::kill(c.wholeGroup ? -shell->Pid() : shell->Pid(), c.signal), 0);
        EXPECT_EQ(shell->Wait(), 143);
        EXPECT_EQ(ReadFile(values.finishedMarker), "143\n");
        EXPECT_FALSE(PathExists(values.runningMarker));
        EXPECT_FALSE(ProcessGroupHasLiving(shell->Pid()));
        EXPECT_EQ(ReadFile(values.backupFile), "OLD");
        if (c.backup) {
            EXPECT_FALSE(PathExists(values.temporaryBackup));
            EXPECT_FALSE(PathExists(values.temporarySidecar));
        }
    }
}

// A TERM that comes the moment the program is noted may reach the background job before it has started the
// program, and be lost there; the cancel must still end the job, every time.
TEST_F(PosixScript, ASignalThatComesAsTheProgramStartsStillCancels) {
    WriteEndlessProgram();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        WriteFile(values.temporaryBackup, "");
        WriteFile(values.temporarySidecar, "");
        WriteFile(values.backupFile, "OLD");
        DeleteFileForce(values.finishedMarker);
        DeleteFileForce(values.programPidFile);
        std::optional<ChildProcess> shell = Start(PosixBackupScript(values));
        ASSERT_TRUE(shell);
        // No pause between the looks: the signal is to come while the job may still be starting the program.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!PathExists(values.programPidFile) && std::chrono::steady_clock::now() < deadline) {
        }
        ASSERT_TRUE(PathExists(values.programPidFile));
        ASSERT_EQ(::kill(shell->Pid(), SIGTERM), 0);
        EXPECT_EQ(shell->Wait(), 143);
        EXPECT_FALSE(ProcessGroupHasLiving(shell->Pid()));
        EXPECT_EQ(ReadFile(values.backupFile), "OLD");
    }
}

// The program reads its option text from the pipe handed to the script, and writes an unnamed dump that
// gets a name only when it succeeded; a failed one leaves nothing beside the target.
TEST_F(PosixScript, TheProgramReadsThePipeAndAnUnnamedDumpIsNamedOnlyOnSuccess) {
    WriteFile(values.program, "#!/bin/sh\ncat /dev/fd/3 > '" + temp.Path() +
                                  "/options'\nprintf OUT\nexit \"$(cat '" + temp.Path() + "/status')\"\n");
    ::chmod(values.program.c_str(), 0700);
    for (int status : {0, 3}) {
        SCOPED_TRACE(status);
        WriteFile(temp / "status", std::to_string(status));
        WriteFile(values.backupFile, "OLD");
        WriteFile(values.sidecar, "OLD SIDECAR");
        DeleteFileForce(values.finishedMarker);
        UseUnnamedFiles();
        EXPECT_EQ(Run(PosixBackupScript(values)), status);
        EXPECT_EQ(ReadFile(temp / "options"), "[client]\npassword=\"p w\"\n");
        EXPECT_EQ(ReadFile(values.backupFile), status == 0 ? "OUT" : "OLD");
        EXPECT_EQ(ReadFile(values.sidecar), status == 0 ? "NEW SIDECAR" : "OLD SIDECAR");
        std::vector<std::string> names = FolderEntries(folder);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Backup.err", "Backup.pid", "bc.txt", "job.sh",
                                                   "mysqldump", "shop.mysql", "shop.mysql.info"}));
    }
}

// Everything a job writes lies inside its own folder, so that removing the folder (at the job's end, or a
// later run after a kill) leaves nothing of it behind, and no two of its files share a name.
TEST(JobFolder, NamesEveryFileInsideItself) {
    TempFolder temp;
    std::string work = temp.Path() + "/";
    for (JobKind kind : {JobKind::Backup, JobKind::Restore}) {
        std::optional<JobFiles> files = CreateJobFolder(work, kind);
        ASSERT_TRUE(files);
        bool backup = kind == JobKind::Backup;
        std::vector<std::string> named = {files->script, files->runningMarker, files->finishedMarker,
                                          files->errorFile, files->programPidFile};
        for (const std::string* own : {&files->dumpStatus, &files->layoutFile, &files->leaveOutFile})
            if (!own->empty())
                named.push_back(*own);
        EXPECT_EQ(named.size(), backup ? 6u : 7u);
        std::sort(named.begin(), named.end());
        EXPECT_EQ(std::adjacent_find(named.begin(), named.end()), named.end());
        for (const std::string& path : named) {
            EXPECT_TRUE(path.starts_with(files->folder) && path.size() > files->folder.size()) << path;
            EXPECT_EQ(path.find('/', files->folder.size()), std::string::npos) << path;
        }
        // A killed run's files go with the folder.
        for (const std::string& path : named)
            WriteFile(path, "LEFT");
        ASSERT_TRUE(NoteJobProcess(*files, 999999));
        EXPECT_EQ(EndLeftoverJobs(work), 1);
        EXPECT_FALSE(PathExists(files->folder));
        EXPECT_TRUE(FolderEntries(temp.Path()).empty());
    }
}

// What a killed run leaves: a job folder whose script still runs (one that shrugs off TERM, so that the kill
// is needed), its option file and a temporary beside the target; and a folder whose job has ended.
TEST(LeftoverJobs, AreEndedAndRemoved) {
    TempFolder temp;
    std::string work = temp.Path() + "/";
    std::optional<JobFiles> running = CreateJobFolder(work, JobKind::Backup);
    std::optional<JobFiles> ended = CreateJobFolder(work, JobKind::Restore);
    ASSERT_TRUE(running && ended);
    // An option file that an earlier version left goes with its folder.
    WriteFile(running->folder + "Backup.cnf", "[client]\npassword=\"x\"\n");
    WriteFile(ended->folder + "Restore.cnf", "[client]\npassword=\"y\"\n");
    running->temporaries.push_back(temp / "b.mysql.part-abcdef");
    WriteFile(running->temporaries.back(), "PART");
    WriteFile(temp / "b.mysql", "EARLIER");
    WriteFile(running->script, "trap '' TERM\nsleep 600 &\nwait\n");
    std::optional<ChildProcess> shell = ChildProcess::Start({"/bin/sh", running->script});
    ASSERT_TRUE(shell);
    ASSERT_TRUE(NoteJobProcess(*running, shell->Pid()));
    ASSERT_TRUE(NoteJobProcess(*ended, 999999));
    ::usleep(50000);
    ASSERT_TRUE(ProcessGroupHasLiving(shell->Pid()));

    // An unrelated process is never taken for a job: the noted id names something else.
    std::optional<JobFiles> foreign = CreateJobFolder(work, JobKind::Backup);
    std::optional<ChildProcess> stranger = ChildProcess::Start({"/bin/sleep", "600"});
    ASSERT_TRUE(foreign && stranger);
    ASSERT_TRUE(NoteJobProcess(*foreign, stranger->Pid()));

    EXPECT_EQ(EndLeftoverJobs(work), 3);
    EXPECT_EQ(shell->Wait(), 128 + SIGKILL);
    EXPECT_FALSE(ProcessGroupHasLiving(shell->Pid()));
    EXPECT_TRUE(stranger->IsRunning());
    ::kill(stranger->Pid(), SIGKILL);
    stranger->Wait();
    for (const JobFiles* files : {&*running, &*ended, &*foreign})
        EXPECT_FALSE(PathExists(files->folder));
    EXPECT_FALSE(PathExists(running->temporaries.back()));
    EXPECT_EQ(ReadFile(temp / "b.mysql"), "EARLIER");
    EXPECT_EQ(EndLeftoverJobs(work), 0);
}

// A clean-up reads only folders that this user alone could have written, and what their state names is
// removed only when it is one of our temporaries: a regular file of ours, never through a link. A folder
// another user owns (as root may find one) is left as it is.
TEST(LeftoverJobs, NothingOutsideTheirFoldersIsTouched) {
    TempFolder temp;
    std::string work = temp / "work";
    ASSERT_TRUE(CreateFolderTree(work));
    std::string victim = temp / "victim";
    std::string linked = temp / "linked.mysql";
    WriteFile(victim, "ROOT'S FILE");
    WriteFile(linked, "LINKED");
    std::string partLink = temp / "b.mysql.part-abcdef";
    ASSERT_EQ(::symlink(linked.c_str(), partLink.c_str()), 0);
    std::string part = temp / "c.mysql.part-ghijkl";
    WriteFile(part, "PART");
    auto plant = [&](const std::string& folder) {
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        std::string state = "1";
        for (const std::string& path : {victim, partLink, part})
            state += '\0' + path;
        state += '\0';
        WriteFile(folder + "/Job.state", state);
        ASSERT_EQ(::symlink(victim.c_str(), (folder + "/Backup.cnf").c_str()), 0);
    };
    plant(work + "/job-theirs");
    ASSERT_EQ(::chown((work + "/job-theirs").c_str(), 65534, 65534), 0);
    EXPECT_EQ(EndLeftoverJobs(work), 0);
    EXPECT_TRUE(PathExists(work + "/job-theirs/Job.state"));
    EXPECT_TRUE(PathExists(part)) << "named by a folder that is not ours";

    plant(work + "/job-ours");
    EXPECT_EQ(EndLeftoverJobs(work), 1);
    EXPECT_FALSE(PathExists(work + "/job-ours"));
    EXPECT_FALSE(PathExists(part)) << "our own temporary goes";
    EXPECT_EQ(ReadFile(victim), "ROOT'S FILE");
    EXPECT_EQ(ReadFile(linked), "LINKED");
    struct stat status {};
    EXPECT_EQ(::lstat(partLink.c_str(), &status), 0) << "a link under a temporary's name is not ours";
}

} // namespace
} // namespace tidewell
