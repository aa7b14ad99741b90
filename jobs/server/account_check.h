#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tidewell {

class DatabaseConnection;

// What a connected account may do for a backup, as the server's grants say: the server's version, the
// account the server matched, whether it may lock tables, and which of the rights that a dump of every kind
// of object needs it lacks. Rights count when granted on every database or on the database asked about.
struct AccountRights {
    std::string serverVersion;
    std::string account; // user@host as the server matched it
    bool mayLock = false;
    bool mayReload = false;                     // RELOAD, which holding every commit for a moment needs
    std::vector<std::string> missingReadRights; // of SELECT, SHOW VIEW, TRIGGER, EVENT
};

// None when the server answers none of the look-ups. database: empty for rights on every database.
std::optional<AccountRights> LookUpAccountRights(DatabaseConnection& connection, const std::string& database);

// One line for people: "服务器: ... · 用户: ... · 锁表: 可以 · 读取 shop 的对象: 可以".
std::string AccountRightsLine(const AccountRights& rights, const std::string& database);

} // namespace tidewell
