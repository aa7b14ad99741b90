#include "posix_scripts.h"

#include "process.h"

#include <algorithm>
#include <string_view>

namespace tidewell {

namespace {

// Shell text that belongs to the program: only a constant converts to it, so no value can slip into a
// script's body.
class Fixed {
public:
    consteval Fixed(const char* text) : text_(text) {}
    consteval Fixed(std::string_view text) : text_(text) {}
    constexpr std::string_view Text() const { return text_; }

private:
    std::string_view text_;
};

// The cancel trap ends the script with this status.
static_assert(kCancelledStatus == 143, "the cancel trap's text says 143");

// A POSIX script in two parts: the values, each quoted once in the first block, and the body, fixed text
// that names them as "$name". A value gets its variable where the fragment that uses it is chosen.
class PosixScript {
public:
    void Set(Fixed name, std::string_view value) {
        values_ += name.Text();
        values_ += '=';
        values_ += ShellQuote(value);
        values_ += '\n';
    }
    void Set(Fixed name, int value) { Set(name, std::to_string(value)); }
    // Several words, each one argument, in "$@".
    void SetWords(std::string_view words) {
        values_ += "set --";
        size_t start = 0;
        while (start < words.size()) {
            size_t end = std::min(words.find(' ', start), words.size());
            if (end > start)
                values_ += " " + ShellQuote(words.substr(start, end - start));
            start = end + 1;
        }
        values_ += '\n';
    }
    PosixScript& operator<<(Fixed text) {
        body_ += text.Text();
        return *this;
    }

    // finish writes the status into the running marker, renames it and ends the script; cancel ends the
    // program and removes what removedOnCancel names.
    void Prologue(const ScriptValues& v, Fixed removedOnCancel) {
        Set("running", v.runningMarker);
        Set("finished", v.finishedMarker);
        // What the script itself creates (the error file, the noted process id) is the user's alone.
        *this
            << "umask 077\n"
               "PATH=/usr/bin:/bin:$PATH\n"
               "program=\n"
               "finish() {\n"
               "    printf '%s\\n' \"$1\" > \"$running\"\n"
               "    mv -f -- \"$running\" \"$finished\"\n"
               "    exit \"$1\"\n"
               "}\n"
               "# shellcheck disable=SC2317 # only the trap calls cancel\n"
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
            << removedOnCancel
            << "    finish 143\n"
               "}\n"
               "trap cancel TERM INT HUP\n";
    }
    // Ends the command that the body has so far: starts it in the background (its error output redirected
    // first, so that the reason why a later redirection failed lands there too), notes its process id and
    // waits for it; its exit status is left in $status. From there on the trap is off: what follows is short
    // and must not be cut in half.
    void RunInBackground(const ScriptValues& v) {
        *this << " &\nprogram=$!\n";
        if (!v.programPidFile.empty()) {
            Set("pid_file", v.programPidFile);
            *this << "printf '%s\\n' \"$program\" > \"$pid_file\"\n";
        }
        *this << "wait \"$program\"\nstatus=$?\ntrap '' TERM INT HUP\n";
    }
    void Finish() { *this << "finish \"$status\"\n"; }

    // The values in braces, so that the one finding they must have is set aside for them alone.
    std::string Text(Fixed comment) const {
        return std::string(comment.Text()) +
               "# shellcheck disable=SC2016 # a \"$\" or a backtick in a value is text, never run\n{\n" +
               values_ + "}\n" + body_;
    }

private:
    std::string values_;
    std::string body_;
};

// Options shared by both command lines; the option file must come first.
void ConnectionOptions(PosixScript& script, const ScriptValues& v) {
    script.Set("mysql_program", v.program);
    script << "\"$mysql_program\"";
    if (!v.optionFile.empty()) {
        script.Set("option_file", v.optionFile);
        script << " --defaults-extra-file=\"$option_file\"";
    }
    // A port on the command line makes the MariaDB programs take TCP whatever the option text says.
    if (!v.socket.empty()) {
        script.Set("socket", v.socket);
        script << " --protocol=socket --socket=\"$socket\"";
    } else {
        if (!v.host.empty()) {
            script.Set("host", v.host);
            script << " --host=\"$host\"";
        }
        script.Set("port", v.port);
        script << " --port=\"$port\"";
    }
    if (!v.user.empty()) {
        script.Set("user", v.user);
        script << " --user=\"$user\"";
    }
}

std::string_view Folder(std::string_view path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? std::string_view(".") : path.substr(0, slash + 1);
}

} // namespace

std::string PosixBackupScript(const ScriptValues& v) {
    PosixScript script;
    script.Set("tmp", v.temporaryBackup);
    script.Set("tmp_info", v.temporarySidecar);
    script.Set("backup", v.backupFile);
    script.Set("sidecar", v.sidecar);
    script.Set("err", v.errorFile);
    script.Set("database", v.database);
    script.Prologue(v, "    rm -f -- \"$tmp\" \"$tmp_info\"\n");
    // An unnamed dump is written through its descriptor and given its temporary name only once complete.
    bool unnamed = v.temporaryBackupFd >= 0 && v.temporarySidecarFd >= 0;
    if (unnamed) {
        script.Set("backup_fd", v.temporaryBackupFd);
        script.Set("sidecar_fd", v.temporarySidecarFd);
    }
    // Written "1>&": the number is in a variable, and a bare ">&" could be read as "both outputs to a file".
    Fixed into = unnamed ? Fixed(" 1>&\"$backup_fd\"") : Fixed(" >> \"$tmp\"");
    bool packed = !v.packer.empty();
    if (packed)
        script << "{ ";
    // Several dump programs on one snapshot: the feeder writes the one dump where the single program would;
    // their shares wait beside the backup until they are appended.
    if (v.dumpJobs > 1 && !v.dumpFeeder.empty()) {
        script.Set("dump_feeder", v.dumpFeeder);
        script.Set("dump_jobs", v.dumpJobs);
        script.Set("spool", Folder(v.backupFile));
        script << "\"$dump_feeder\" --dump --jobs \"$dump_jobs\" --out - --spool \"$spool\" -- ";
    }
    ConnectionOptions(script, v);
    constexpr Fixed kConsistency[] = {DumpConsistencyOption(false), DumpConsistencyOption(true)};
    script << " " << kConsistency[v.singleTransaction ? 1 : 0] << " " << kPacketOptions;
    if (!v.dumpContents.empty()) {
        script.SetWords(v.dumpContents);
        script << " \"$@\"";
    }
    // --verbose names each table as it is dumped, for the progress; those lines share the error file.
    script << " --verbose -- \"$database\"";
    if (!packed) {
        script << " 2> \"$err\"" << into;
        script.RunInBackground(v);
    } else {
        // The shell gives the status of a pipe's last program only, so the dump program leaves its own in a
        // file: a failed compressor counts first (the dump then fails on the broken pipe), then the dump.
        // Both append to the error file, so that neither writes over the other's lines. The compressor is our
        // own: it enlarges the pipe, which the dump program fills 4 KiB at a time.
        script.Set("dump_status", v.dumpStatus);
        script.Set("packer", v.packer);
        script
            << "; printf '%s\\n' \"$?\" > \"$dump_status\"; } 2>> \"$err\" | \"$packer\" --pack 2>> \"$err\""
            << into;
        script.RunInBackground(v);
        script << "if [ \"$status\" -eq 0 ]; then\n"
                  "    status=$(cat -- \"$dump_status\" 2>/dev/null)\n"
                  "    [ -n \"$status\" ] || status=1\n"
                  "fi\n"
                  "rm -f -- \"$dump_status\"\n";
    }
    script << "if [ \"$status\" -eq 0 ]; then\n"
              "    { ";
    if (unnamed)
        script << "ln -L -- /dev/fd/\"$backup_fd\" \"$tmp\" && ";
    script << "mv -f -T -- \"$tmp\" \"$backup\" && ";
    if (unnamed)
        script << "ln -L -- /dev/fd/\"$sidecar_fd\" \"$tmp_info\" && ";
    script << "mv -f -T -- \"$tmp_info\" \"$sidecar\"; } 2>> \"$err\" || status=$?\n"
              "fi\n"
              "if [ \"$status\" -ne 0 ]; then\n"
              "    rm -f -- \"$tmp\" \"$tmp_info\"\n"
              "fi\n";
    script.Finish();
    return script.Text(
        "# Tidewell backup. The dump goes to a temporary file that replaces the backup only when\n"
        "# the dump succeeded; renaming the marker tells the program that the script is over.\n");
}

std::string PosixRestoreScript(const ScriptValues& v) {
    PosixScript script;
    script.Set("backup", v.backupFile);
    script.Set("err", v.errorFile);
    script.Set("database", v.database);
    script.Prologue(v, "");
    // The feeder cuts the file for parallel clients, or reads a compressed one; it reads the backup from its
    // standard input, whose position shows how far the restore has come.
    if (!v.feeder.empty()) {
        script.Set("feeder", v.feeder);
        script.Set("jobs", v.jobs);
        script << "\"$feeder\" --jobs \"$jobs\"";
        if (v.compressed)
            script << " --compressed";
        if (!v.layoutFile.empty()) {
            script.Set("layout", v.layoutFile);
            script << " --layout \"$layout\"";
        }
        if (!v.leaveOutFile.empty()) {
            script.Set("leave_out", v.leaveOutFile);
            script << " --leave-out \"$leave_out\"";
        }
        script << " -- ";
    }
    ConnectionOptions(script, v);
    if (!v.sandbox.empty()) {
        script.Set("sandbox", v.sandbox);
        script << " \"$sandbox\"";
    }
    // The client would echo a failed statement, a whole table's data perhaps, before its error.
    script << " " << kPacketOptions
           << " --loose-skip-print-query-on-error -- \"$database\" 2> \"$err\" < \"$backup\"";
    script.RunInBackground(v);
    script.Finish();
    return script.Text(
        "# Tidewell restore; renaming the marker tells the program that the script is over.\n");
}

std::string PosixScanScript(const ScriptValues& v) {
    PosixScript script;
    script.Set("feeder", v.feeder);
    script.Set("layout", v.layoutFile);
    script.Set("backup", v.backupFile);
    script.Set("err", v.errorFile);
    script.Prologue(v, "    rm -f -- \"$layout\"\n");
    script << "\"$feeder\" --scan";
    if (v.compressed)
        script << " --compressed";
    script << " --layout \"$layout\" 2> \"$err\" < \"$backup\"";
    script.RunInBackground(v);
    script.Finish();
    return script.Text(
        "# Tidewell restore's scan; renaming the marker tells the program that the script is over.\n");
}

} // namespace tidewell
