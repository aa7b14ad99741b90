/*
 * Asks the server which account the session runs as and which privileges information_schema lists
 * for it, and words the answer as one line. LookUpAccountRights sends two queries through
 * TextColumn: the first must give the identity or the look-up ends, the second collects the
 * grants. A grants query that fails yields no rows, and so reads the same as an account without
 * rights.
 */
#include "account_check.h"

#include "database_connection.h"
#include "text.h"

#include <algorithm>
#include <set>
#include <variant>

namespace tidewell {

namespace {

// The first column of every row as text.
std::vector<std::string> TextColumn(DatabaseConnection& connection, const std::string& query,
                                    std::string_view column) {
    std::vector<std::string> values;
    if (connection.Query(query) == kDbOk) {
        while (!connection.IsEmpty() && !connection.AtEnd()) {
            ColumnValue value = connection.ReadColumn(column);
            // Values that are not text, such as NULL, are skipped, so the result may be shorter
            // than the number of rows.
            if (const auto* text = std::get_if<std::u16string>(&value))
                values.push_back(ToUtf8(*text));
            connection.MoveNext();
        }
    }
    connection.FreeResult();
    return values;
}

} // namespace

std::optional<AccountRights> LookUpAccountRights(DatabaseConnection& connection,
                                                 const std::string& database) {
    // Both facts come in one row, split at the first line break: the version stands before it and,
    // say, backup@% after it. The doubled backslash leaves \n for the server to interpret.
    std::vector<std::string> identity =
        TextColumn(connection, "SELECT CONCAT(VERSION(), '\\n', CURRENT_USER()) AS who", "who");
    if (identity.size() != 1 || identity[0].find('\n') == std::string::npos)
        return std::nullopt;
    AccountRights rights;
    rights.serverVersion = identity[0].substr(0, identity[0].find('\n'));
    rights.account = identity[0].substr(identity[0].find('\n') + 1);

    // The views name the grantee as 'user'@'host'; the host is what follows the last '@'.
    const std::string grantee = "CONCAT('''', LEFT(CURRENT_USER(), CHAR_LENGTH(CURRENT_USER()) - "
                                "CHAR_LENGTH(SUBSTRING_INDEX(CURRENT_USER(), '@', -1)) - 1), '''@''', "
                                "SUBSTRING_INDEX(CURRENT_USER(), '@', -1), '''')";
    // For backup@% the expression takes 8 - 1 - 1 = 6 characters as the user and builds
    // 'backup'@'%'.
    std::string query =
        "SELECT PRIVILEGE_TYPE AS p FROM information_schema.USER_PRIVILEGES WHERE GRANTEE = " + grantee;
    // A database grant may name a pattern ("shop\_%"), which LIKE reads as the server does.
    if (!database.empty())
        query += " UNION SELECT PRIVILEGE_TYPE FROM information_schema.SCHEMA_PRIVILEGES WHERE GRANTEE = " +
                 grantee + " AND '" + connection.Escape(database) + "' LIKE TABLE_SCHEMA";
    // A UNION takes its column names from the first SELECT, so "p" also reads the rows of the
    // database grants.
    std::vector<std::string> granted = TextColumn(connection, query, "p");
    std::set<std::string> has(granted.begin(), granted.end());
    rights.mayLock = has.contains("LOCK TABLES");
    rights.mayReload = has.contains("RELOAD");
    for (const char* right : {"SELECT", "SHOW VIEW", "TRIGGER", "EVENT"})
        if (!has.contains(right))
            rights.missingReadRights.emplace_back(right);
    return rights;
}

// With TRIGGER and EVENT missing on shop, the line ends in "读取 shop 的对象: 不可以 (缺少 TRIGGER, EVENT)".
std::string AccountRightsLine(const AccountRights& rights, const std::string& database) {
    std::string line = "服务器: " + rights.serverVersion + " · 用户: " + rights.account +
                       " · 锁表: " + (rights.mayLock ? "可以" : "不可以") + " · 读取" +
                       (database.empty() ? std::string("全部数据库") : " " + database + " ") + "的对象: ";
    if (rights.missingReadRights.empty())
        return line + "可以";
    line += "不可以 (缺少";
    for (size_t i = 0; i < rights.missingReadRights.size(); ++i)
        line += (i == 0 ? " " : ", ") + rights.missingReadRights[i];
    return line + ")";
}

} // namespace tidewell
