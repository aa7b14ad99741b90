/*
 * Builds the text of the Windows batch files that run one dump or one restore. Each builder first
 * turns down values that cmd cannot quote, then joins the GBK echo lines, the quoted program call
 * with its redirections, and the lines that report the exit status. The running marker receives
 * that status and is then renamed to the finished marker, so the finished name appears only once
 * its content is complete. Nothing is run or written here; the caller gets the script, or nullopt
 * on refusal.
 */
#include "cmd_scripts.h"

#include "text.h"

#include <array>

namespace tidewell {

namespace {

// The few characters of the fixed echo lines, as code page 936 (GBK) byte pairs.
struct GbkPair {
    char16_t character;
    unsigned char lead;
    unsigned char trail;
};
// The size must match the number of rows: a larger one would add zero-filled pairs without an
// error.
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
    // ASCII stays one byte and a table character becomes two, so U+5907 gives B1 B8. A character
    // in neither would vanish silently, so new wording needs its pairs in kGbk first.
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

// Quotes keep blanks and & inside one argument, but a batch file still expands % there, so each is
// doubled: a%b becomes "a%%b".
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

// A double quote would end the quoted argument early and a line break would end the command;
// CmdQuote escapes neither.
bool CmdRefuses(std::string_view value) {
    return value.find_first_of("\"\r\n") != std::string_view::npos;
}

bool CmdRefusesAny(const ScriptValues& v) {
    return CmdRefuses(v.database) || CmdRefuses(v.host) || CmdRefuses(v.user);
}

// ren takes a bare name as its second argument. Either separator counts: C:\jobs/done gives done,
// and a path without one comes back whole.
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

} // namespace

std::optional<std::string> CmdBackupScript(const ScriptValues& v) {
    if (CmdRefusesAny(v))
        return std::nullopt;
    std::string script = "@echo off\r\n" + CmdEchoLines(true);
    script += CmdQuote(v.program);
    // The client programs accept this option only ahead of all others.
    if (!v.optionFile.empty())
        script += " --defaults-extra-file=" + CmdQuote(v.optionFile);
    // cmd takes redirections out wherever they stand, so the options appended after them still
    // reach the program.
    script +=
        " " + CmdQuote(v.database) + " > " + CmdQuote(v.temporaryBackup) + " 2> " + CmdQuote(v.errorFile);
    if (!v.host.empty())
        script += " -h" + CmdQuote(v.host);
    script += " -P" + v.port;
    if (!v.user.empty())
        script += " -u" + CmdQuote(v.user);
    script += " " + std::string(DumpConsistencyOption(v.singleTransaction)) + " " +
              std::string(kPacketOptions) + (v.dumpContents.empty() ? std::string() : " " + v.dumpContents) +
              "\r\n";
    // Saved at once, since the commands below change ERRORLEVEL.
    script += "set TIDEWELL_STATUS=%ERRORLEVEL%\r\n";
    // cmd expands variables as it reads each line, so a status set to 1 here is seen by the next
    // line, and the backup is then not moved. Joining these lines in one block would test the old
    // value.
    script += "if \"%TIDEWELL_STATUS%\"==\"0\" move /y " + CmdQuote(v.temporarySidecar) + " " +
              CmdQuote(v.sidecar) + " >nul || set TIDEWELL_STATUS=1\r\n";
    script += "if \"%TIDEWELL_STATUS%\"==\"0\" move /y " + CmdQuote(v.temporaryBackup) + " " +
              CmdQuote(v.backupFile) + " >nul || set TIDEWELL_STATUS=1\r\n";
    script += "if not \"%TIDEWELL_STATUS%\"==\"0\" del /f /q " + CmdQuote(v.temporaryBackup) + " " +
              CmdQuote(v.temporarySidecar) + " 2>nul\r\n";
    // The redirection comes first because a digit right before > would be read as a handle number:
    // "echo 0>file" writes no 0.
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
    // Must directly follow the client's line, as ERRORLEVEL is read here without being saved.
    script += ">" + CmdQuote(v.runningMarker) + " echo %ERRORLEVEL%\r\n";
    script += "ren " + CmdQuote(v.runningMarker) + " " + std::string(FileName(v.finishedMarker));
    return script;
}

} // namespace tidewell
