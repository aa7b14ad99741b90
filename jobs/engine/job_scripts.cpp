#include "job_scripts.h"

#include "process.h"
#include "text.h"

#include <array>
#include <vector>

namespace tidewell {

namespace {

constexpr std::string_view kPacketOptions = "--max_allowed_packet=10485760 --net_buffer_length=1048576";

// The few characters of the fixed echo lines, as code page 936 (GBK) byte pairs.
struct GbkPair {
    char16_t character;
    unsigned char lead;
    unsigned char trail;
};
constexpr std::array<GbkPair, 28> kGbk{{
    {u'\u6B63', 0xD5, 0xFD}, {u'\u5728', 0xD4, 0xDA}, {u'\u6267', 0xD6, 0xB4}, {u'\u884C', 0xD0, 0xD0},
    {u'\u6570', 0xCA, 0xFD}, {u'\u636E', 0xBE, 0xDD}, {u'\u5E93', 0xBF, 0xE2}, {u'\u5907', 0xB1, 0xB8},
    {u'\u4EFD', 0xB7, 0xDD}, {u'\u811A', 0xBD, 0xC5}, {u'\u672C', 0xB1, 0xBE}, {u'\u8BF7', 0xC7, 0xEB},
    {u'\u4E0D', 0xB2, 0xBB}, {u'\u8981', 0xD2, 0xAA}, {u'\u5173', 0xB9, 0xD8}, {u'\u95ED', 0xB1, 0xD5},
    {u'\u7A97', 0xB4, 0xB0}, {u'\u53E3', 0xBF, 0xDA}, {u'\u5B8C', 0xCD, 0xEA}, {u'\u6210', 0xB3, 0xC9},
    {u'\u540E', 0xBA, 0xF3}, {u'\u5C06', 0xBD, 0xAB}, {u'\u4F1A', 0xBB, 0xE1}, {u'\u81EA', 0xD7, 0xD4},
    {u'\u52A8', 0xB6, 0xAF}, {u'\u4E2D', 0xD6, 0xD0}, {u'\u6062', 0xBB, 0xD6}, {u'\u590D', 0xB8, 0xB4},
}};

// Only the fixed lines pass through here; every character is ASCII or in the table.
std::string Gbk(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        for (const GbkPair& pair : kGbk) {
            if (pair.character == c) {
                out += static_cast<char>(pair.lead);
                out += static_cast<char>(pair.trail);
                break;
            }
        }
    }
    return out;
}

std::string CmdQuote(std::string_view value) {
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

bool CmdRefuses(std::string_view value) {
    return value.find_first_of("\"\r\n") != std::string_view::npos;
}

bool CmdRefusesAny(const ScriptValues& v) {
    return CmdRefuses(v.database) || CmdRefuses(v.host) || CmdRefuses(v.user);
}

std::string_view FileName(std::string_view path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string CmdEchoLines(bool backup) {
    std::u16string_view job = backup ? u"\u5907\u4EFD" : u"\u6062\u590D";      // 备份 or 恢复
    std::u16string lines = u"echo \u6B63\u5728\u6267\u884C\u6570\u636E\u5E93"; // 正在执行数据库
    lines += job;
    lines += u"\u811A\u672C, \u8BF7\u4E0D\u8981\u5173\u95ED\u7A97\u53E3,\r\n"; // 脚本, 请不要关闭窗口,
    lines += u"echo ";
    lines += job;
    lines +=
        u"\u5B8C\u6210\u540E\u7A97\u53E3\u5C06\u4F1A\u81EA\u52A8\u5173\u95ED!\r\n"; // 完成后窗口将会自动关闭!
    lines += u"echo \u6570\u636E";                                                  // 数据
    lines += job;
    lines += u"\u4E2D...\r\n"; // 中...
    return Gbk(lines);
}

// Options shared by both POSIX command lines; the option file must come first.
std::string PosixConnectionOptions(const ScriptValues& v) {
    std::string line = ShellQuote(v.program);
    if (!v.optionFile.empty())
        line += " --defaults-extra-file=" + ShellQuote(v.optionFile);
    // A port on the command line makes the MariaDB programs take TCP whatever the option text says.
    if (!v.socket.empty()) {
        line += " --protocol=socket --socket=" + ShellQuote(v.socket);
    } else {
        if (!v.host.empty())
            line += " --host=" + ShellQuote(v.host);
        line += " --port=" + ShellQuote(v.port);
    }
    if (!v.user.empty())
        line += " --user=" + ShellQuote(v.user);
    return line;
}

// Writers wait for the whole dump under --lock-tables; a single transaction's snapshot blocks nobody, but
// only transactional tables keep still in it.
std::string_view DumpConsistencyOption(const ScriptValues& v) {
    return v.singleTransaction ? "--single-transaction" : "--lock-tables";
}

// A POSIX script is made of, in this order: the prologue (finish and the cancel trap), the program's command
// line through RunInBackground, the script's own steps after the program, and Finish.
struct PosixScript {
    const ScriptValues& v;
    std::vector<std::string> removedOnCancel; // besides the option file
    std::string text;

    // finish writes the status into the running marker, renames it and ends the script.
    void Prologue(std::string_view comment) {
        text += comment;
        // What the script itself creates (the error file, the noted process id) is the user's alone.
        text += "umask 077\n"
                "PATH=/usr/bin:/bin:$PATH\n"
                "program=\n"
                "finish() {\n"
                "    printf '%s\\n' \"$1\" > " +
                ShellQuote(v.runningMarker) + "\n    mv -f -- " + ShellQuote(v.runningMarker) + " " +
                ShellQuote(v.finishedMarker) +
                "\n"
                "    exit \"$1\"\n"
                "}\n"
                "cancel() {\n"
                "    trap '' TERM INT HUP\n"
                "    if [ -n \"$program\" ]; then\n"
                "        kill -TERM \"$program\" 2>/dev/null\n"
                // A TERM that reaches the background job before it has started its program is lost: ask
                // again until it has ended (a zombie waits for us). The program's window gives a stubborn
                // group its KILL after 5 s; without one (the window died), it comes from here after 10 s.
                "        tries=0\n"
                "        while [ -d /proc/\"$program\" ] && ! grep -q '^State:.*Z' /proc/\"$program\"/status "
                "2>/dev/null; do\n"
                "            tries=$((tries + 1))\n"
                "            if [ \"$tries\" -gt 100 ]; then kill -KILL \"$program\" 2>/dev/null; fi\n"
                "            sleep 0.1\n"
                "            kill -TERM \"$program\" 2>/dev/null\n"
                "        done\n"
                "        wait \"$program\"\n"
                "    fi\n"
                "    rm -f --" +
                RemovedOnCancel() + "\n    finish " + std::to_string(kCancelledStatus) +
                "\n"
                "}\n"
                "trap cancel TERM INT HUP\n";
    }
    // Starts the command in the background (its error output redirected first, so that the reason why a
    // later redirection failed lands there too), notes its process id and waits for it; its exit status is
    // left in $status. From there on the trap is off: what follows is short and must not be cut in half.
    void RunInBackground(const std::string& command) {
        text += command + " &\nprogram=$!\n";
        if (!v.programPidFile.empty())
            text += "printf '%s\\n' \"$program\" > " + ShellQuote(v.programPidFile) + "\n";
        text += "wait \"$program\"\nstatus=$?\ntrap '' TERM INT HUP\n";
    }
    void Finish() { text += "finish \"$status\"\n"; }

    std::string RemovedOnCancel() const {
        std::string words;
        for (const std::string& path : removedOnCancel)
            words += " " + ShellQuote(path);
        return words;
    }
};

} // namespace

std::string PosixBackupScript(const ScriptValues& v) {
    std::string tmp = ShellQuote(v.temporaryBackup);
    std::string tmpInfo = ShellQuote(v.temporarySidecar);
    std::string err = ShellQuote(v.errorFile);
    // An unnamed dump is written through its descriptor and given its temporary name only once complete.
    bool unnamed = v.temporaryBackupFd >= 0 && v.temporarySidecarFd >= 0;
    std::string into = unnamed ? " >&" + std::to_string(v.temporaryBackupFd) : " >> " + tmp;
    auto named = [](int fd, const std::string& name) {
        return "ln -L -- /dev/fd/" + std::to_string(fd) + " " + name + " && ";
    };
    PosixScript script{v, {v.temporaryBackup, v.temporarySidecar}, {}};
    script.Prologue(
        "# Tidewell backup. The dump goes to a temporary file that replaces the backup only when\n"
        "# the dump succeeded; renaming the marker tells the program that the script is over.\n");
    // --verbose names each table as it is dumped, for the progress; those lines share the error file.
    std::string dump = PosixConnectionOptions(v) + " " + std::string(DumpConsistencyOption(v)) + " " +
                       std::string(kPacketOptions) +
                       (v.dumpContents.empty() ? std::string() : " " + v.dumpContents) + " --verbose -- " +
                       ShellQuote(v.database);
    // Several dump programs on one snapshot: the feeder writes the one dump where the single program would;
    // their shares wait in the spool folder (beside the backup) until they are appended.
    if (v.dumpJobs > 1 && !v.dumpFeeder.empty()) {
        dump = ShellQuote(v.dumpFeeder) + " --dump --jobs " + std::to_string(v.dumpJobs) +
               " --out - --spool " + ShellQuote(v.spoolFolder) + " -- " + dump;
    }
    if (v.packer.empty()) {
        script.RunInBackground(dump + " 2> " + err + into);
    } else {
        // The shell gives the status of a pipe's last program only, so the dump program leaves its own in a
        // file: a failed compressor counts first (the dump then fails on the broken pipe), then the dump.
        // Both append to the error file, so that neither writes over the other's lines. The compressor is our
        // own: it enlarges the pipe, which the dump program fills 4 KiB at a time.
        std::string dumpStatus = ShellQuote(v.dumpStatus);
        script.RunInBackground("{ " + dump + "; printf '%s\\n' \"$?\" > " + dumpStatus + "; } 2>> " + err +
                               " | " + ShellQuote(v.packer) + " --pack 2>> " + err + into);
        script.text += "if [ \"$status\" -eq 0 ]; then\n"
                       "    status=$(cat -- " +
                       dumpStatus + " 2>/dev/null)\n    [ -n \"$status\" ] || status=1\nfi\nrm -f -- " +
                       dumpStatus + "\n";
    }
    script.text += "if [ \"$status\" -eq 0 ]; then\n"
                   "    { " +
                   (unnamed ? named(v.temporaryBackupFd, tmp) : std::string()) + "mv -f -T -- " + tmp + " " +
                   ShellQuote(v.backupFile) + " && " +
                   (unnamed ? named(v.temporarySidecarFd, tmpInfo) : std::string()) + "mv -f -T -- " +
                   tmpInfo + " " + ShellQuote(v.sidecar) + "; } 2>> " + err +
                   " || status=$?\n"
                   "fi\n"
                   "if [ \"$status\" -ne 0 ]; then\n"
                   "    rm -f -- " +
                   tmp + " " + tmpInfo + "\nfi\n";
    script.Finish();
    return script.text;
}

std::string PosixRestoreScript(const ScriptValues& v) {
    PosixScript script{v, {}, {}};
    script.Prologue("# Tidewell restore; renaming the marker tells the program that the script is over.\n");
    // The client would echo a failed statement, a whole table's data perhaps, before its error.
    std::string sandbox = v.sandbox.empty() ? std::string() : " " + ShellQuote(v.sandbox);
    std::string client = PosixConnectionOptions(v) + sandbox + " " + std::string(kPacketOptions) +
                         " --loose-skip-print-query-on-error -- " + ShellQuote(v.database);
    // The feeder cuts the file for parallel clients, or reads a compressed one; it reads the backup from its
    // standard input, whose position shows how far the restore has come.
    if (!v.feeder.empty()) {
        client = ShellQuote(v.feeder) + " --jobs " + std::to_string(v.jobs) +
                 (v.compressed ? " --compressed" : "") +
                 (v.layoutFile.empty() ? std::string() : " --layout " + ShellQuote(v.layoutFile)) +
                 (v.leaveOutFile.empty() ? std::string() : " --leave-out " + ShellQuote(v.leaveOutFile)) +
                 " -- " + client;
    }
    script.RunInBackground(client + " 2> " + ShellQuote(v.errorFile) + " < " + ShellQuote(v.backupFile));
    script.Finish();
    return script.text;
}

std::string PosixScanScript(const ScriptValues& v) {
    PosixScript script{v, {v.layoutFile}, {}};
    script.Prologue(
        "# Tidewell restore's scan; renaming the marker tells the program that the script is over.\n");
    script.RunInBackground(ShellQuote(v.feeder) + " --scan" + (v.compressed ? " --compressed" : "") +
                           " --layout " + ShellQuote(v.layoutFile) + " 2> " + ShellQuote(v.errorFile) +
                           " < " + ShellQuote(v.backupFile));
    script.Finish();
    return script.text;
}

std::optional<std::string> CmdBackupScript(const ScriptValues& v) {
    if (CmdRefusesAny(v))
        return std::nullopt;
    std::string script = "@echo off\r\n" + CmdEchoLines(true);
    script += CmdQuote(v.program);
    if (!v.optionFile.empty())
        script += " --defaults-extra-file=" + CmdQuote(v.optionFile);
    script +=
        " " + CmdQuote(v.database) + " > " + CmdQuote(v.temporaryBackup) + " 2> " + CmdQuote(v.errorFile);
    if (!v.host.empty())
        script += " -h" + CmdQuote(v.host);
    script += " -P" + v.port;
    if (!v.user.empty())
        script += " -u" + CmdQuote(v.user);
    script += " " + std::string(DumpConsistencyOption(v)) + " " + std::string(kPacketOptions) +
              (v.dumpContents.empty() ? std::string() : " " + v.dumpContents) + "\r\n";
    script += "set TIDEWELL_STATUS=%ERRORLEVEL%\r\n";
    script += "if \"%TIDEWELL_STATUS%\"==\"0\" move /y " + CmdQuote(v.temporarySidecar) + " " +
              CmdQuote(v.sidecar) + " >nul || set TIDEWELL_STATUS=1\r\n";
    script += "if \"%TIDEWELL_STATUS%\"==\"0\" move /y " + CmdQuote(v.temporaryBackup) + " " +
              CmdQuote(v.backupFile) + " >nul || set TIDEWELL_STATUS=1\r\n";
    script += "if not \"%TIDEWELL_STATUS%\"==\"0\" del /f /q " + CmdQuote(v.temporaryBackup) + " " +
              CmdQuote(v.temporarySidecar) + " 2>nul\r\n";
    script += ">" + CmdQuote(v.runningMarker) + " echo %TIDEWELL_STATUS%\r\n";
    script += " ren " + CmdQuote(v.runningMarker) + " " + std::string(FileName(v.finishedMarker));
    return script;
}

std::optional<std::string> CmdRestoreScript(const ScriptValues& v) {
    if (CmdRefusesAny(v))
        return std::nullopt;
    std::string script = "@echo off\r\n" + CmdEchoLines(false);
    script += CmdQuote(v.program);
    if (!v.optionFile.empty())
        script += " --defaults-extra-file=" + CmdQuote(v.optionFile);
    if (!v.host.empty())
        script += " -h" + CmdQuote(v.host);
    script += " -P" + v.port;
    if (!v.user.empty())
        script += " -u" + CmdQuote(v.user);
    if (!v.sandbox.empty())
        script += " " + v.sandbox;
    script += " " + std::string(kPacketOptions);
    script += " " + CmdQuote(v.database) + " < " + CmdQuote(AsciiLower(v.backupFile)) + " 2> " +
              CmdQuote(v.errorFile) + "\r\n";
    script += ">" + CmdQuote(v.runningMarker) + " echo %ERRORLEVEL%\r\n";
    script += "ren " + CmdQuote(v.runningMarker) + " " + std::string(FileName(v.finishedMarker));
    return script;
}

} // namespace tidewell
