/*
 * Checks, parses and prints the settings for reaching a MySQL server over TLS or through an SSH
 * host, and turns the TLS part into option-file lines. Text from outside enters through
 * ParseTlsMode and ParseSshTarget, which yield nothing when it does not read. RemoteSettingsError
 * then judges the settings as a whole, including whether the named files exist. For a client
 * program, the result of DialectFromHelp decides which spelling TlsOptionLines writes.
 * TlsFailureExplanation works after the event, from the error of a failed connection. The
 * functions keep no state between calls.
 */
#include "remote_settings.h"

#include "file_creation.h"
#include "option_files.h"
#include "text.h"

#include <array>

namespace tidewell {

namespace {

struct ModeName {
    TlsMode mode;
    std::string_view name;
};
// Both directions of the mapping read this table. The names must stay lower-case letters and
// hyphens: ParseTlsMode compares them with lower-cased input, and TlsOptionLines makes them upper
// case by arithmetic that fits only a to z.
constexpr std::array<ModeName, 5> kModeNames{{{TlsMode::Disabled, "disabled"},
                                              {TlsMode::Preferred, "preferred"},
                                              {TlsMode::Required, "required"},
                                              {TlsMode::VerifyCa, "verify-ca"},
                                              {TlsMode::VerifyIdentity, "verify-identity"}}};

// The client library's error numbers that tell a TLS failure and a refused login.
constexpr unsigned kAccessDenied = 1045;
constexpr unsigned kTlsConnectionError = 2026;

// Only the text is lower-cased, so the part must be given in lower case or it can never match.
bool Contains(std::string_view text, std::string_view part) {
    return AsciiLower(text).find(part) != std::string::npos;
}

// A part of an ssh target that ssh would read as an option, or that splits or ends the word.
bool SafeSshWord(std::string_view word) {
    // An empty word is refused as well, so "@host" and "user@" both fail in ParseSshTarget rather
    // than losing a part silently.
    if (word.empty() || word.front() == '-')
        return false;
    for (char c : word) {
        // The cast keeps the bytes of UTF-8 characters at 0x80 and above; as a signed char they
        // would be negative and fail the test against the blank.
        auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == 0x7F || c == '@' || c == '\'' || c == '"' || c == '\\')
            return false;
    }
    return true;
}

std::optional<int> PortNumber(std::string_view text) {
    // The length and digit tests come first because std::stoi throws on text without digits and on
    // overflow. With five digits the largest value is 99999, which fits an int and is then refused
    // by the range test; "00022" reads as 22.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    int port = std::stoi(std::string(text));
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

std::u16string Quoted(const std::string& path) {
    return u"\"" + FromUtf8(path) + u"\"";
}

} // namespace

std::string_view TlsModeName(TlsMode mode) {
    for (const ModeName& entry : kModeNames)
        if (entry.mode == mode)
            return entry.name;
    // Reached only for a value outside the table; the name is that of the default mode.
    return "preferred";
}

std::optional<TlsMode> ParseTlsMode(std::string_view name) {
    std::string lower = AsciiLower(TrimWhite(name));
    // Underscores count as hyphens, so the spelling used in MySQL's own option files reads too: "
    // VERIFY_CA " becomes "verify-ca".
    for (char& c : lower)
        if (c == '_')
            c = '-';
    for (const ModeName& entry : kModeNames)
        if (entry.name == lower)
            return entry.mode;
    return std::nullopt;
}

std::optional<SshSettings> ParseSshTarget(std::string_view text) {
    SshSettings ssh;
    text = TrimWhite(text);
    // The last "@" splits user from host. In "a@b@host" the user part is then "a@b", which
    // SafeSshWord refuses for its own "@".
    if (size_t at = text.rfind('@'); at != std::string_view::npos) {
        ssh.user = std::string(text.substr(0, at));
        if (!SafeSshWord(ssh.user))
            return std::nullopt;
        text = text.substr(at + 1);
    }
    std::string_view host = text;
    // Brackets keep the colons of an IPv6 address apart from the one before the port:
    // "deploy@[fe80::1]:2222" gives the host "fe80::1" and port 2222. Without brackets the first
    // colon splits, so "fe80::1" leaves ":1" as the port and is refused.
    if (text.starts_with('[')) {
        size_t close = text.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = text.substr(1, close - 1);
        std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (!rest.starts_with(':'))
                return std::nullopt;
            std::optional<int> port = PortNumber(rest.substr(1));
            if (!port)
                return std::nullopt;
            ssh.port = *port;
        }
    } else if (size_t colon = text.find(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        std::optional<int> port = PortNumber(text.substr(colon + 1));
        if (!port)
            return std::nullopt;
        ssh.port = *port;
    }
    // The host is checked after the brackets and port are gone, so this one test covers all three
    // forms and also catches an empty host as in "[]:22".
    if (!SafeSshWord(host))
        return std::nullopt;
    ssh.host = std::string(host);
    return ssh;
}

std::string SshTargetText(const SshSettings& ssh) {
    // A colon in the host means an IPv6 address, which needs its brackets back or ParseSshTarget
    // would split it at the first colon.
    std::string host = ssh.host.find(':') != std::string::npos ? "[" + ssh.host + "]" : ssh.host;
    std::string text = ssh.user.empty() ? host : ssh.user + "@" + host;
    if (ssh.port != 22)
        text += ":" + std::to_string(ssh.port);
    return text;
}

std::optional<std::u16string> RemoteSettingsError(const RemoteSettings& settings) {
    const TlsSettings& tls = settings.tls;
    if (tls.mode == TlsMode::Disabled && (!tls.ca.empty() || !tls.cert.empty() || !tls.key.empty()))
        return u"安全连接已关闭, 不能同时指定证书文件!";
    // True when exactly one of the two is given; both or neither pass.
    if (tls.cert.empty() != tls.key.empty())
        return u"客户端证书和私钥必须同时指定!";
    if ((tls.mode == TlsMode::VerifyCa || tls.mode == TlsMode::VerifyIdentity) && tls.ca.empty())
        return u"验证服务器证书需要指定CA证书文件!";
    // The disk is looked at only once the TLS settings agree among themselves, so a contradiction
    // is reported before a missing file.
    for (const std::string* file : {&tls.ca, &tls.cert, &tls.key})
        if (!file->empty() && KindOfPath(*file) != PathKind::File)
            return u"证书文件" + Quoted(*file) + u"不存在或无法读取, 请检查!";
    const SshSettings& ssh = settings.ssh;
    // Without a host there is no tunnel, so a port, user or key left in the settings is not
    // checked.
    if (ssh.Enabled()) {
        // These settings need not have come through ParseSshTarget, so its rules for words and
        // ports are applied again here.
        if (!SafeSshWord(ssh.host) || (!ssh.user.empty() && !SafeSshWord(ssh.user)) || ssh.port < 1 ||
            ssh.port > 65535)
            return u"SSH主机、端口或用户名无效, 请更正!";
        if (!ssh.key.empty() && KindOfPath(ssh.key) != PathKind::File)
            return u"SSH私钥文件" + Quoted(ssh.key) + u"不存在或无法读取, 请检查!";
    }
    return std::nullopt;
}

TlsDialect DialectFromHelp(std::string_view helpText) {
    // MySQL 8 dropped ssl-verify-server-cert for ssl-mode; MariaDB never had ssl-mode.
    if (helpText.find("--ssl-mode") != std::string_view::npos)
        return TlsDialect::MySql;
    // Order matters: help text that lists both "--ssl-mode" and "--ssl-ca" has already been taken
    // as MySql above.
    if (helpText.find("--ssl-verify-server-cert") != std::string_view::npos ||
        helpText.find("--ssl-ca") != std::string_view::npos)
        return TlsDialect::MariaDb;
    return TlsDialect::None;
}

std::optional<std::string> TlsOptionLines(const TlsSettings& tls, TlsDialect dialect,
                                          std::string_view lineEnd) {
    // An empty string means there is nothing to write, while nullopt means the mode cannot be
    // expressed; callers must keep the two apart.
    if (tls.Default())
        return std::string();
    std::string end(lineEnd);
    if (dialect == TlsDialect::None)
        return tls.mode == TlsMode::Disabled ? std::optional<std::string>(std::string()) : std::nullopt;
    std::string lines;
    if (dialect == TlsDialect::MySql) {
        std::string mode(TlsModeName(tls.mode));
        // MySQL's mode values are upper case with underscores: "verify-ca" becomes "VERIFY_CA".
        for (char& c : mode)
            c = c == '-' ? '_' : static_cast<char>(c - 'a' + 'A');
        lines += "ssl-mode=" + mode + end;
    } else {
        // MariaDB's programs check the chain whenever they have a CA, and the name only when asked; they
        // have no way to insist on TLS short of that (the job's own connection insists first).
        lines += tls.mode == TlsMode::Disabled ? "skip-ssl" + end : "ssl" + end;
        if (tls.mode == TlsMode::VerifyIdentity)
            lines += "ssl-verify-server-cert" + end;
    }
    // With TLS off, file lines would contradict the line just written, so none follow.
    if (tls.mode == TlsMode::Disabled)
        return lines;
    if (!tls.ca.empty())
        lines += "ssl-ca=" + QuotedOptionValue(tls.ca) + end;
    if (!tls.cert.empty())
        lines += "ssl-cert=" + QuotedOptionValue(tls.cert) + end;
    if (!tls.key.empty())
        lines += "ssl-key=" + QuotedOptionValue(tls.key) + end;
    return lines;
}

std::string TlsFailureExplanation(const TlsSettings& tls, unsigned errorNumber, std::string_view errorText) {
    std::u16string line;
    // A refused login is told by its number alone, before any text is searched. When a client
    // certificate is already set and TLS is on, no hint fits and the result stays empty.
    if (errorNumber == kAccessDenied) {
        // The server tells a login without the certificate its account requires, or one in the clear that
        // it only takes encrypted, from a wrong password in exactly the same words. Only a user who chose TLS
        // settings gets the likely cause; the plain connection's refusal stays as the server put it.
        if (tls.Default())
            return {};
        if (tls.mode == TlsMode::Disabled)
            line = u"访问被拒绝: 如果服务器只接受加密连接(require_secure_transport), 请打开安全连接。";
        else if (tls.cert.empty())
            line = u"访问被拒绝: 如果该账户要求客户端证书(REQUIRE X509), 请指定客户端证书和私钥。";
    } else if (Contains(errorText, "does not support it") || Contains(errorText, "doesn't support ssl") ||
               Contains(errorText, "ssl connection is required") ||
               Contains(errorText, "server doesn't support")) {
        // Tested before the general TLS branch, since such a text may come with the TLS error
        // number and would there get a vaguer line.
        line = u"服务器不支持TLS加密连接, 无法建立安全连接。";
    } else if (errorNumber == kTlsConnectionError || Contains(errorText, "tls/ssl error")) {
        // The tests run from narrow to broad. "certificate verify failed" also contains "cert", so
        // the test for "key", "cert" and "pem" must come after those for the issuer and the host
        // name.
        if (Contains(errorText, "self-signed") || Contains(errorText, "unable to get") ||
            Contains(errorText, "certificate verify failed") || Contains(errorText, "unknown ca"))
            line = u"服务器证书不是由指定的CA签发的。";
        else if (Contains(errorText, "validation of ssl server certificate failed") ||
                 Contains(errorText, "hostname") || Contains(errorText, "name mismatch"))
            line = u"服务器证书上的名称与主机名不符。";
        else if (Contains(errorText, "key") || Contains(errorText, "cert") || Contains(errorText, "pem"))
            line = u"证书文件或私钥无法使用。";
        else
            line = u"无法建立TLS加密连接。";
    }
    return ToUtf8(line);
}

} // namespace tidewell
