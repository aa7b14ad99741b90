/*
 * Carries the validated settings into a job as narrow text and opens the job's database
 * connections from that copy. NarrowConnection leaves the tunnel empty; whoever opens one stores
 * it in the login before calling Connect.
 */
#include "job_connection.h"

#include "text.h"

namespace tidewell {

JobConnection NarrowConnection(const ConnectionSettings& settings) {
    JobConnection login{ToUtf8(settings.Host()), ToUtf8(settings.User()), ToUtf8(settings.Password()),
                        settings.Port()};
    login.remote = settings.Remote();
    return login;
}

ConnectionRoute JobConnection::Route() const {
    // Built afresh on each call, so a tunnel stored later is picked up. Without one the socket is
    // empty.
    return ConnectionRoute{remote.tls, tunnel ? tunnel->Socket() : std::string()};
}

DatabaseConnection Connect(const JobConnection& login) {
    return DatabaseConnection(login.host, login.user, login.password, login.port, login.Route());
}

void ShowConnectFailure(JobHost& host, const JobConnection& login, std::string_view reason) {
    host.ShowMessage(
        WithReason(u"无法与MySQL建立连接" + ServerPlace(login.host, login.port) + u"....", reason),
        kMessageNotice);
}

bool UsableNames(JobHost& host, std::string_view database, std::string_view file,
                 const JobConnection& connection) {
    // Stops at the first bad value, so the user sees one message however many are affected.
    for (std::string_view value :
         {database, file, std::string_view(connection.host), std::string_view(connection.user)})
        if (value.find('\0') != std::string_view::npos) {
            host.ShowMessage(u"数据库名称、主机名或用户名中含有无法使用的字符!", kMessageNotice);
            return false;
        }
    return true;
}

} // namespace tidewell
