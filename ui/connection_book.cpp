/*
 * Keeps connection records in one file and their passwords in the keyring, filed under name, host,
 * port and user. Save and Remove change a copy of the records, write that to path_ and take it
 * over in memory only once the write has succeeded. Pick joins a record with its password again.
 */
#include "connection_book.h"

#include "text.h"

namespace tidewell {

ConnectionBook::ConnectionBook(std::string path, bool keyring)
    : path_(std::move(path)), keyring_(keyring), saved_(SavedConnections::Load(path_)) {}

SecretKey ConnectionBook::KeyOf(const SavedConnection& c) {
    return SecretKey{c.name, c.host, c.port, c.user};
}

std::optional<std::u16string> ConnectionBook::Save(const std::u16string& name, const ConnectionInput& input,
                                                   bool rememberPassword) {
    SavedConnection connection;
    connection.name = ToUtf8(TrimWhite(name));
    connection.host = ToUtf8(TrimWhite(input.host));
    connection.port = ToUtf8(TrimWhite(input.port));
    connection.user = ToUtf8(TrimWhite(input.user));
    connection.dumpProgram = ToUtf8(input.dumpProgram);
    connection.remote = input.remote;
    // Without a keyring the record is not marked as having a password, so Pick has nothing to look
    // up.
    connection.rememberPassword = rememberPassword && keyring_;
    if (!IsConnectionName(connection.name))
        return u"请输入连接名称(最多64个字符)!";
    // The old entry is filed under the old host, port and user: it goes before the new one is filed.
    if (const SavedConnection* before = saved_.Find(connection.name); before && before->rememberPassword)
        SecretStore::Clear(KeyOf(*before));
    // A refused store does not stop the save: the record is written without the mark.
    if (connection.rememberPassword && !SecretStore::Store(KeyOf(connection), ToUtf8(input.password)))
        connection.rememberPassword = false;
    SavedConnections changed = saved_;
    changed.Put(connection);
    if (!changed.Save(path_))
        return u"连接无法保存: " + FromUtf8(path_);
    saved_ = std::move(changed);
    // This message is a warning: the connection is already on file when it is returned.
    if (rememberPassword && !connection.rememberPassword)
        return u"密码无法保存到系统密钥环, 连接已保存但不含密码!";
    return std::nullopt;
}

std::optional<ConnectionInput> ConnectionBook::Pick(std::u16string_view name) const {
    const SavedConnection* c = saved_.Find(ToUtf8(name));
    if (!c)
        return std::nullopt;
    ConnectionInput input{FromUtf8(c->host),        FromUtf8(c->port), FromUtf8(c->user), u"",
                          FromUtf8(c->dumpProgram), c->remote};
    // A failed look-up leaves the password empty and still returns the other settings.
    if (c->rememberPassword && keyring_)
        if (std::optional<std::string> password = SecretStore::Lookup(KeyOf(*c)))
            input.password = FromUtf8(*password);
    return input;
}

bool ConnectionBook::Remove(std::u16string_view name) {
    const SavedConnection* c = saved_.Find(ToUtf8(name));
    if (!c)
        return false;
    // Copied now because c points into saved_, which is replaced before the key is used.
    SecretKey key = KeyOf(*c);
    bool remembered = c->rememberPassword;
    SavedConnections changed = saved_;
    changed.Remove(ToUtf8(name));
    if (!changed.Save(path_))
        return false;
    saved_ = std::move(changed);
    if (remembered)
        SecretStore::Clear(key);
    return true;
}

} // namespace tidewell
