/*
 * Keeps a note on disk of a restore while it runs, so that a later start can report what a killed
 * program left behind. PublishRestoreRecord writes the settings text into a file that its caller
 * holds; TakeInterruptedRestores later claims the files it can, enters them in the job history,
 * removes them and returns them. What is then said about the database rests on StateOf, which the
 * history entry, the console text and the message text all follow. RestoreRecordText and
 * ParseRestoreRecord must agree on the key names, or a value is lost between the two programs.
 */
#include "restore_record.h"

#include "files.h"
#include "job_history.h"
#include "process.h"
#include "text.h"
#include "user_folders.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tidewell {

namespace {

constexpr std::string_view kSuffix = ".restore";

// The whole text has to be one decimal number: "12x" stops before the end and gives none, as do an
// empty text, a leading space and a value too large for 64 bits. A minus sign is accepted, so
// callers check the range themselves.
std::optional<std::int64_t> Number(std::string_view text) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A name no other restore of this or another process takes.
std::string NewRecordName() {
    // The counter separates restores within one process. The random number covers a process id
    // that the system hands out again while a killed program's record still lies in the folder.
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    return std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(random()) +
           std::string(kSuffix);
}

// Looks for control characters only, so ordinary UTF-8 text stays readable: "é" (C3 A9) passes,
// while C2 85, a C1 control, does not.
bool NeedsEscapes(std::string_view word) {
    for (size_t i = 0; i < word.size(); ++i) {
        auto byte = static_cast<unsigned char>(word[i]);
        if (byte < 0x20 || byte == 0x7F)
            return true;
        // U+0080 to U+009F: the C1 controls, in UTF-8.
        if (byte == 0xC2 && i + 1 < word.size() && static_cast<unsigned char>(word[i + 1]) < 0xA0)
            return true;
    }
    return false;
}

// One word for a POSIX shell that shows nothing raw on a terminal: single quotes, else $'...' with every
// byte that is not printable ASCII as \xHH, which gives the word back byte for byte.
std::string ShellWord(std::string_view word) {
    if (!NeedsEscapes(word))
        return ShellQuote(word);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string quoted = "$'";
    for (char c : word) {
        auto byte = static_cast<unsigned char>(c);
        // Inside $'...' a backslash starts an escape and a quote ends the word, so both need a
        // backslash of their own.
        if (c == '\\' || c == '\'') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            // Two digits are written even for small values: a newline becomes \x0a. On this path
            // the bytes of ordinary non-ASCII letters are escaped too, C3 as \xc3.
            quoted += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string ErrorText(const RestoreRecord& record) {
    switch (StateOf(record)) {
    case InterruptedState::PutBack:
        return "程序在恢复中被终止, 数据库可能只恢复了一部分; 安全副本: " + record.safetyCopy;
    case InterruptedState::Untouched:
        return "程序在制作安全副本时被终止, 数据库没有任何改动";
    case InterruptedState::Created:
        return "程序在恢复中被终止, 本次恢复创建的数据库可能只恢复了一部分";
    case InterruptedState::NoCopy:
        break;
    }
    return "程序在恢复中被终止, 数据库可能只恢复了一部分, 没有安全副本";
}

void RecordInHistory(const RestoreRecord& r) {
    JobRecord record;
    record.start = LocalTimeText(r.startSeconds);
    record.kind = JobKindName(JobKind::Restore);
    record.origin = r.origin;
    record.schedule = r.schedule;
    record.server = r.host + ":" + std::to_string(r.port);
    record.user = r.user;
    record.database = r.database;
    record.file = r.backupFile;
    // A backup file that is gone by now leaves the size unset; the entry is written all the same.
    if (std::optional<std::uint64_t> size = FileSize(r.backupFile))
        record.size = static_cast<std::int64_t>(*size);
    record.outcome = JobOutcome::Interrupted;
    record.error = ErrorText(r);
    // Goes to the history the interrupted job was using, which may differ from the default one of
    // the program that finds the record.
    JobHistory(r.history.empty() ? JobHistory::DefaultPath() : r.history).Append(record);
}

} // namespace

std::string RestoreRecordText(const RestoreRecord& r) {
    return SettingLine("database", r.database) + SettingLine("backup", r.backupFile) +
           SettingLine("safety_copy", r.safetyCopy) + SettingLine("created", r.created ? "1" : "0") +
           SettingLine("start", std::to_string(r.startSeconds)) + SettingLine("host", r.host) +
           SettingLine("port", std::to_string(r.port)) + SettingLine("user", r.user) +
           SettingLine("dump_program", r.dumpProgram) + SettingLine("history", r.history) +
           SettingLine("origin", r.origin) + SettingLine("schedule", r.schedule);
}

// Only the database and the start are required; unknown keys are ignored. If a key is repeated the
// last value stands, but one bad number rejects the whole record even when a good one follows.
std::optional<RestoreRecord> ParseRestoreRecord(std::string_view text) {
    RestoreRecord r;
    bool hasDatabase = false;
    bool hasStart = false;
    bool numbers = true;
    ReadSettingLines(text, [&](std::string_view key, std::string value) {
        if (key == "database") {
            r.database = std::move(value);
            hasDatabase = true;
        } else if (key == "start") {
            std::optional<std::int64_t> start = Number(value);
            numbers &= start.has_value();
            r.startSeconds = start.value_or(0);
            hasStart = true;
        } else if (key == "port") {
            std::optional<std::int64_t> port = Number(value);
            // A port of 70000 parses as a number but fails the range, and the record is then
            // dropped as a whole, so the narrowed value below is never used.
            numbers &= port && *port >= 0 && *port <= 65535;
            r.port = static_cast<int>(port.value_or(0));
        } else if (key == "created") {
            r.created = value == "1";
        } else {
            // The names in this list differ from one another, so the value is moved at most once
            // although the loop runs on after a match.
            for (auto [name, field] :
                 {std::pair{"backup", &r.backupFile}, std::pair{"safety_copy", &r.safetyCopy},
                  std::pair{"host", &r.host}, std::pair{"user", &r.user},
                  std::pair{"dump_program", &r.dumpProgram}, std::pair{"history", &r.history},
                  std::pair{"origin", &r.origin}, std::pair{"schedule", &r.schedule}})
                if (key == name)
                    *field = std::move(value);
        }
    });
    if (!hasDatabase || !hasStart || !numbers || r.database.empty())
        return std::nullopt;
    return r;
}

std::string RunningRestoresFolder() {
    return UserStateFolder() + "/tidewell/running-restores";
}

std::optional<HeldFile> PublishRestoreRecord(const RestoreRecord& record, const std::string& folder) {
    // The mode is set even when the folder was there before, since creating it would not narrow
    // existing permissions. Records name servers, users and databases.
    if (!CreateFolderTree(folder) || ::chmod(folder.c_str(), 0700) != 0)
        return std::nullopt;
    return HeldFile::Publish(folder + "/" + NewRecordName(), RestoreRecordText(record), 0600);
}

// Looks at the disk at the time of the call, so the answer changes if the copy is deleted later. A
// restore of selected tables is recorded without its copy's path and therefore never comes out as
// PutBack.
InterruptedState StateOf(const RestoreRecord& record) {
    if (!record.safetyCopy.empty())
        // The copy gets its name only once it is whole, before the database is emptied.
        return PathExists(record.safetyCopy) ? InterruptedState::PutBack : InterruptedState::Untouched;
    return record.created ? InterruptedState::Created : InterruptedState::NoCopy;
}

std::vector<RestoreRecord> TakeInterruptedRestores(const std::string& folder) {
    std::vector<RestoreRecord> found;
    for (const std::string& name : FolderEntries(folder)) {
        if (!name.ends_with(kSuffix))
            continue;
        // No claim means the record is left alone, as with a restore that is still running.
        std::optional<AbandonedFile> file = AbandonedFile::Claim(folder + "/" + name);
        if (!file)
            continue;
        // A record that cannot be read tells nothing; it is removed all the same, as nobody holds it.
        if (std::optional<RestoreRecord> record = ParseRestoreRecord(file->Contents())) {
            // The history is written before the record is removed: a program killed between the
            // two reports the restore again instead of losing it.
            RecordInHistory(*record);
            found.push_back(std::move(*record));
        }
        file->Remove();
    }
    // Oldest first; restores begun in the same second keep the order in which the folder listed
    // them.
    std::stable_sort(found.begin(), found.end(), [](const RestoreRecord& a, const RestoreRecord& b) {
        return a.startSeconds < b.startSeconds;
    });
    return found;
}

// Builds a line to paste into a shell. The record holds no password, so none appears here.
std::string PutBackCommand(const RestoreRecord& r) {
    std::vector<std::string> words{"tidewell-cli",         "restore", "--host", r.host, "--port",
                                   std::to_string(r.port), "--user",  r.user};
    if (!r.dumpProgram.empty())
        words.insert(words.end(), {"--dump-program", r.dumpProgram});
    words.insert(words.end(), {"--database", r.database, "--input", r.safetyCopy});
    std::string command;
    for (const std::string& word : words) {
        // Words made of these characters stay bare, such as shop-1; "my db" is quoted for its
        // space. An empty word must be quoted as well, or it would vanish and the next option
        // would be read as its value.
        bool plain =
            !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                    "0123456789-_./:=@%+,") == std::string::npos;
        command += (command.empty() ? "" : " ") + (plain ? word : ShellWord(word));
    }
    return command;
}

std::string InterruptedConsoleText(const RestoreRecord& r) {
    std::string text = "tidewell-cli: the restore of database '" + TerminalText(r.database) + "' started " +
                       LocalTimeText(r.startSeconds) + " was interrupted: its program was killed";
    switch (StateOf(r)) {
    case InterruptedState::PutBack:
        return text + ". The database may be half restored; to put it back as it was before, run:\n  " +
               PutBackCommand(r) + "\n";
    case InterruptedState::Untouched:
        return text + " while it made the safety copy; the database was not changed.\n";
    case InterruptedState::Created:
        return text + ". The database it created may be half restored.\n";
    case InterruptedState::NoCopy:
        break;
    }
    return text + ". The database may be half restored, and no safety copy was made.\n";
}

std::u16string InterruptedMessage(const RestoreRecord& r) {
    std::u16string database = u"\"" + FromUtf8(r.database) + u"\"";
    // "2026-12-24 08:20:53", as people read it.
    std::string start = LocalTimeText(r.startSeconds).substr(0, 19);
    // Ten characters of date, one separator and eight of time make the 19 kept above; index 10 is
    // the separator.
    start[10] = ' ';
    std::u16string opening =
        u"上次恢复数据库" + database + u"时(开始于 " + FromUtf8(start) + u")程序被意外终止";
    switch (StateOf(r)) {
    // The one case that ends in a question to the user; the others only inform.
    case InterruptedState::PutBack:
        return opening + u", 数据库可能只恢复了一部分。是否现在用恢复前制作的安全副本\"" +
               FromUtf8(r.safetyCopy) + u"\"将其还原?";
    case InterruptedState::Untouched:
        return opening + u", 当时正在制作安全副本, 数据库没有任何改动。";
    case InterruptedState::Created:
        return opening + u", 那次恢复创建的数据库" + database + u"可能只恢复了一部分。";
    case InterruptedState::NoCopy:
        break;
    }
    return opening + u", 数据库可能只恢复了一部分, 且没有安全副本。";
}

} // namespace tidewell
