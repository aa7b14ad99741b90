#include "job_scripts.h"
#include "test_support.h"

#include "process.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace tidewell {
namespace {

using test::TempFolder;
using test::WriteFile;

// Every text a script is made of holds what a shell would take as syntax: quotes of both kinds, spaces, "$",
// backticks, a backslash, a newline and a leading "-". Each field's text is its own, so that the body can be
// searched for any of them.
std::string Awkward(std::string_view field) {
    return "-" + std::string(field) + " it's \"q\" $HOME `id` \\ $(x)\n--next %1";
}

// What every job's values hold (JobScriptValues): the program, its connection and the job folder's files.
ScriptValues JobValues() {
    ScriptValues v;
    v.program = Awkward("program");
    v.host = Awkward("host");
    v.port = Awkward("port");
    v.user = Awkward("user");
    v.database = Awkward("database");
    v.errorFile = Awkward("err");
    v.programPidFile = Awkward("pid");
    v.runningMarker = Awkward("running");
    v.finishedMarker = Awkward("finished");
    v.optionFile = Awkward("options");
    return v;
}

ScriptValues BackupValues(bool unnamed) {
    ScriptValues v = JobValues();
    v.backupFile = "/b/" + Awkward("backup");
    v.sidecar = Awkward("sidecar");
    v.temporaryBackup = Awkward("tmp");
    v.temporarySidecar = Awkward("tmp-info");
    if (unnamed) {
        v.temporaryBackupFd = kUnnamedDumpFd;
        v.temporarySidecarFd = kUnnamedSidecarFd;
    }
    v.dumpContents = "--routines --events --skip-triggers";
    return v;
}

ScriptValues Compressed(ScriptValues v) {
    v.packer = Awkward("packer");
    v.dumpStatus = Awkward("dump-status");
    return v;
}

ScriptValues ThroughDumpFeeder(ScriptValues v) {
    v.dumpFeeder = Awkward("dump-feeder");
    v.dumpJobs = 4;
    v.spoolFolder = Awkward("spool");
    return v;
}

// A word among the contents options that is not one the jobs choose from travels as a value.
ScriptValues OwnContentsOption(ScriptValues v) {
    v.dumpContents = "--events --where=it's`id` --routines";
    return v;
}

ScriptValues RestoreValues() {
    ScriptValues v = JobValues();
    v.backupFile = Awkward("input");
    v.sandbox = Awkward("sandbox");
    return v;
}

ScriptValues ThroughFeeder(ScriptValues v, bool compressed) {
    v.feeder = Awkward("feeder");
    v.jobs = 3;
    v.compressed = compressed;
    return v;
}

ScriptValues ThroughTunnel(ScriptValues v) {
    v.socket = Awkward("socket");
    return v;
}

struct Case {
    const char* name;
    std::function<std::string()> script;
};

std::vector<Case> Cases() {
    auto backup = [](ScriptValues v) { return [v] { return PosixBackupScript(v); }; };
    auto restore = [](ScriptValues v) { return [v] { return PosixRestoreScript(v); }; };
    ScriptValues bare = BackupValues(false);
    bare.optionFile.clear();
    bare.host.clear();
    bare.user.clear();
    bare.programPidFile.clear();
    bare.dumpContents.clear();
    // The restore steps' own scripts: the scan of the whole file, the safety copy of a part (only its tables,
    // ignoring the others through the option text), the restore with a part left out, and the safety copy
    // put back without a scan.
    ScriptValues scan = JobValues();
    scan.optionFile.clear();
    scan.host.clear();
    scan.user.clear();
    scan.program = scan.feeder = Awkward("feeder");
    scan.backupFile = Awkward("input");
    scan.layoutFile = Awkward("layout");
    ScriptValues compressedScan = scan;
    compressedScan.compressed = true;
    ScriptValues safetyCopy = BackupValues(true);
    safetyCopy.singleTransaction = true;
    safetyCopy.dumpContents.clear();
    ScriptValues part = ThroughFeeder(RestoreValues(), true);
    part.layoutFile = Awkward("layout");
    part.leaveOutFile = Awkward("leave-out");
    ScriptValues whole = ThroughFeeder(RestoreValues(), false);
    whole.layoutFile = Awkward("layout");
    ScriptValues putBack = ThroughFeeder(RestoreValues(), false);
    return {
        {"backup", backup(BackupValues(false))},
        {"backup, unnamed files", backup(BackupValues(true))},
        {"backup, compressed", backup(Compressed(BackupValues(false)))},
        {"backup, compressed, unnamed files", backup(Compressed(BackupValues(true)))},
        {"backup, dump feeder", backup(ThroughDumpFeeder(BackupValues(true)))},
        {"backup, dump feeder, compressed", backup(Compressed(ThroughDumpFeeder(BackupValues(false))))},
        {"backup, tunnel", backup(ThroughTunnel(BackupValues(true)))},
        {"backup, no login, no contents options", backup(bare)},
        {"backup, a contents option of its own", backup(OwnContentsOption(BackupValues(false)))},
        {"restore, one client", restore(RestoreValues())},
        {"restore, one client, tunnel, no sandbox", restore([] {
             ScriptValues v = ThroughTunnel(RestoreValues());
             v.sandbox.clear();
             return v;
         }())},
        {"restore, feeder", restore(whole)},
        {"restore, feeder, compressed, part left out", restore(part)},
        {"restore step: scan", [scan] { return PosixScanScript(scan); }},
        {"restore step: scan, compressed", [compressedScan] { return PosixScanScript(compressedScan); }},
        {"restore step: safety copy", backup(safetyCopy)},
        {"restore step: safety copy put back", restore(putBack)},
    };
}

// The text before the fixed body: the comment lines and the block of values.
size_t BodyStart(const std::string& script) {
    return script.find("\numask 077\n") + 1;
}

TEST(PosixScriptLint, ShellcheckFindsNothing) {
    TempFolder temp;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::string path = temp / "job.sh";
        WriteFile(path, c.script());
        test::CommandOutput checked = test::RunCommand("shellcheck -s sh " + ShellQuote(path) + " 2>&1");
        EXPECT_EQ(checked.code, 0) << checked.out;
        EXPECT_EQ(checked.out, "");
    }
}

TEST(PosixScriptLint, ValuesAppearOnlyInTheFirstBlock) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::string script = c.script();
        size_t body = BodyStart(script);
        ASSERT_NE(body, 0u);
        std::string_view head = std::string_view(script).substr(0, body);
        std::string_view fixed = std::string_view(script).substr(body);
        EXPECT_EQ(fixed.find('`'), std::string_view::npos) << fixed;
        EXPECT_EQ(fixed.find("it's"), std::string_view::npos) << fixed;
        // The head is comments, then assignments only: each line starts a new one or goes on inside the
        // quotes of the last, which the values' newline makes.
        size_t start = 0;
        bool inComments = true;
        while (start < head.size()) {
            size_t end = head.find('\n', start);
            std::string_view line = head.substr(start, end - start);
            start = end + 1;
            if (inComments && line.starts_with("#"))
                continue;
            inComments = false;
            bool assignment =
                line.starts_with("set --") ||
                (line.find("='") != std::string_view::npos &&
                 line.substr(0, line.find("='")).find_first_not_of("abcdefghijklmnopqrstuvwxyz_") ==
                     std::string_view::npos);
            bool continued = line.starts_with("--next %1'") || line == "{" || line == "}";
            EXPECT_TRUE(assignment || continued) << line;
        }
    }
}

// The block gives each variable its value exactly: run alone, it hands the values back unchanged.
TEST(PosixScriptLint, TheBlockKeepsEveryValueWhole) {
    TempFolder temp;
    ScriptValues v = OwnContentsOption(Compressed(ThroughDumpFeeder(BackupValues(true))));
    std::string script = PosixBackupScript(v);
    std::string block = script.substr(0, BodyStart(script));
    WriteFile(temp / "block.sh", block + "printf '%s|' \"$database\" \"$tmp\" \"$packer\" \"$@\"\n");
    test::CommandOutput values = test::RunCommand("/bin/sh " + ShellQuote(temp / "block.sh"));
    EXPECT_EQ(values.out, v.database + "|" + v.temporaryBackup + "|" + v.packer +
                              "|--events|--where=it's`id`|--routines|");
}

} // namespace
} // namespace tidewell
