#include "cli_connection.h"

#include "files.h"
#include "option_files.h"
#include "saved_connections.h"
#include "secret_store.h"
#include "text.h"

#include <array>
#include <cstdlib>

namespace tidewell {

namespace {

// The password file, else TIDEWELL_PASSWORD, else the fallback (a saved connection's or an option file's).
std::optional<std::string> ReadPassword(const Arguments& args, std::string fallback, std::string& error) {
    if (auto file = args.values.find("--password-file"); file != args.values.end()) {
        std::string text;
        if (!ReadWholeFile(file->second, text)) {
            error = "cannot read the password file '" + file->second + "'";
            return std::nullopt;
        }
        size_t end = text.find('\n');
        if (end != std::string::npos)
            text.resize(end);
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        return text;
    }
    const char* environment = std::getenv("TIDEWELL_PASSWORD");
    std::string password = environment ? environment : std::move(fallback);
    // The scripts and the MySQL programs inherit the environment; the password reaches them only in the
    // option file.
    ::unsetenv("TIDEWELL_PASSWORD");
    return password;
}

// The TLS and SSH options; the files as absolute paths, since the programs run in another folder. An error
// for a value that does not read.
std::optional<std::string> ReadRemoteSettings(const Arguments& args, RemoteSettings& remote) {
    if (args.Has("--ssl-mode")) {
        std::optional<TlsMode> mode = ParseTlsMode(args.Value("--ssl-mode"));
        if (!mode)
            return std::string(
                "--ssl-mode takes disabled, preferred, required, verify-ca or verify-identity");
        remote.tls.mode = *mode;
    }
    // A saved connection's files stand unless the command line names others.
    for (auto [option, file] : {std::pair{"--ssl-ca", &remote.tls.ca},
                                {"--ssl-cert", &remote.tls.cert},
                                {"--ssl-key", &remote.tls.key}})
        if (args.Has(option))
            *file = Absolute(args.Value(option));
    if (args.Has("--ssh")) {
        std::optional<SshSettings> ssh = ParseSshTarget(args.Value("--ssh"));
        if (!ssh)
            return std::string("--ssh takes user@host[:port]");
        remote.ssh = *ssh;
    }
    if (args.Has("--ssh-key"))
        remote.ssh.key = Absolute(args.Value("--ssh-key"));
    if (!remote.ssh.key.empty() && !remote.ssh.Enabled())
        return std::string("--ssh-key belongs to --ssh");
    return std::nullopt;
}

// What the connection starts from before the command line's options: the [client] and [mysqldump] groups of
// the option file (--defaults-file, else ~/.my.cnf when there is one), as the MySQL programs read them, then
// the saved connection of --connection over them, with its password from the Secret Service when it was
// remembered there.
struct ConnectionBase {
    std::string host = "Localhost";
    std::string port = "3306";
    std::string user = "root";
    std::string password;
    std::string dumpProgram;
    RemoteSettings remote;
};

std::optional<std::string> ReadConnectionBase(const Arguments& args, ConnectionBase& base) {
    static constexpr std::array<std::string_view, 2> kGroups{"client", "mysqldump"};
    bool given = args.Has("--defaults-file");
    const char* home = std::getenv("HOME");
    std::string path = given ? Absolute(args.Value("--defaults-file"))
                             : (home && *home ? std::string(home) + "/.my.cnf" : std::string());
    if (given || (!path.empty() && PathExists(path))) {
        std::string error;
        std::optional<std::vector<FileOption>> options = ReadOptionFile(path, kGroups, error);
        if (!options)
            return error;
        for (auto [name, field] : {std::pair{"host", &base.host}, {"port", &base.port}, {"user", &base.user}})
            if (std::optional<std::string> value = LastOptionValue(*options, name); value && !value->empty())
                *field = *value;
        // A bare "password" asks the programs to prompt, which nobody answers here: no password then.
        if (std::optional<std::string> value = LastOptionValue(*options, "password"))
            base.password = *value;
    }
    if (!args.Has("--connection"))
        return std::nullopt;
    std::string name = args.Value("--connection");
    SavedConnections saved = SavedConnections::Load(SavedConnections::DefaultPath());
    const SavedConnection* connection = saved.Find(name);
    if (!connection)
        return "no saved connection named '" + name + "' in " + SavedConnections::DefaultPath();
    for (auto [value, field] : {std::pair{&connection->host, &base.host},
                                {&connection->port, &base.port},
                                {&connection->user, &base.user},
                                {&connection->dumpProgram, &base.dumpProgram}})
        if (!value->empty())
            *field = *value;
    base.remote = connection->remote;
    if (connection->rememberPassword)
        if (std::optional<std::string> password =
                SecretStore::Lookup({connection->name, connection->host, connection->port, connection->user}))
            base.password = std::move(*password);
    return std::nullopt;
}

} // namespace

std::optional<ConnectionInput> ReadCliConnection(const Arguments& args, ConnectionSettings& settings,
                                                 std::string& error) {
    ConnectionBase base;
    if (std::optional<std::string> wrong = ReadConnectionBase(args, base)) {
        error = *wrong;
        return std::nullopt;
    }
    std::optional<std::string> password = ReadPassword(args, std::move(base.password), error);
    if (!password)
        return std::nullopt;
    std::string dumpProgram = args.Value("--dump-program", base.dumpProgram);
    if (dumpProgram.empty())
        settings.DiscoverDumpProgram();
    ConnectionInput input = settings.InitialInput();
    input.host = FromUtf8(args.Value("--host", base.host));
    input.port = FromUtf8(args.Value("--port", base.port));
    input.user = FromUtf8(args.Value("--user", base.user));
    input.password = FromUtf8(*password);
    if (!dumpProgram.empty())
        input.dumpProgram = FromUtf8(dumpProgram);
    input.remote = base.remote;
    if (std::optional<std::string> wrong = ReadRemoteSettings(args, input.remote)) {
        error = *wrong;
        return std::nullopt;
    }
    return input;
}

} // namespace tidewell
