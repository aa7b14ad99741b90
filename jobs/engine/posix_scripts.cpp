#include "posix_scripts.h"

#include "process.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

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
    void SetWords(std::span<const std::string_view> words) {
        values_ += "set --";
        for (std::string_view word : words)
            values_ += " " + ShellQuote(word);
        values_ += '\n';
    }
    // A value that may be left out: when it is given, its variable and the fragment that names it.
    void SetIfGiven(Fixed name, std::string_view value, Fixed fragment) {
        if (value.empty())
            return;
        Set(name, value);
        *this << fragment;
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
    script.SetIfGiven("option_file", v.optionFile, " --defaults-extra-file=\"$option_file\"");
    // A port on the command line makes the MariaDB programs take TCP whatever the option text says.
    if (!v.socket.empty()) {
        script.Set("socket", v.socket);
        script << " --protocol=socket --socket=\"$socket\"";
    } else {
        script.SetIfGiven("host", v.host, " --host=\"$host\"");
        script.Set("port", v.port);
        script << " --port=\"$port\"";
    }
    script.SetIfGiven("user", v.user, " --user=\"$user\"");
}

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = std::min(text.find(' ', start), text.size());
        if (end > start)
            words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// The dump program's content options as fixed text, in their order; none when a word is not one of those
// the jobs choose from, which then travels as a value.
std::optional<std::vector<Fixed>> FixedContentOptions(std::span<const std::string_view> words) {
    static constexpr Fixed kKnown[] = {"--routines", "--events", "--skip-triggers", "--no-data",
                                       "--no-create-info"};
    std::vector<Fixed> options;
    for (std::string_view word : words) {
        const Fixed* known =
            std::find_if(std::begin(kKnown), std::end(kKnown), [&](Fixed f) { return f.Text() == word; });
        if (known == std::end(kKnown))
            return std::nullopt;
        options.push_back(*known);
    }
    return options;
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
    // their shares wait in the spool folder (beside the backup) until they are appended.
    if (v.dumpJobs > 1 && !v.dumpFeeder.empty()) {
        script.Set("dump_feeder", v.dumpFeeder);
        script.Set("dump_jobs", v.dumpJobs);
        script.Set("spool", v.spoolFolder);
        script << "\"$dump_feeder\" --dump --jobs \"$dump_jobs\"";
        // The feeder packs the dump itself, on several threads, where no compressor follows it.
        if (v.dumpPackLevel > 0) {
            script.Set("dump_level", v.dumpPackLevel);
            script << " --zstd-level \"$dump_level\"";
        }
        script << " --out - --spool \"$spool\" -- ";
    }
    ConnectionOptions(script, v);
    constexpr Fixed kConsistency[] = {DumpConsistencyOption(false), DumpConsistencyOption(true)};
    script << " " << kConsistency[v.singleTransaction ? 1 : 0] << " " << kPacketOptions;
    std::vector<std::string_view> contents = Words(v.dumpContents);
    if (std::optional<std::vector<Fixed>> fixed = FixedContentOptions(contents)) {
        for (Fixed option : *fixed)
            script << " " << option;
    } else {
        script.SetWords(contents);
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
        script.SetIfGiven("layout", v.layoutFile, " --layout \"$layout\"");
        script.SetIfGiven("leave_out", v.leaveOutFile, " --leave-out \"$leave_out\"");
        script << " -- ";
    }
    ConnectionOptions(script, v);
    script.SetIfGiven("sandbox", v.sandbox, " \"$sandbox\"");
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
