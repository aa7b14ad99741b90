#include "job_support.h"

#include "files.h"
#include "job_folder.h"
#include "job_scripts.h"
#include "text.h"

namespace tidewell {

JobConnection NarrowConnection(const ConnectionSettings& settings) {
    return JobConnection{ToUtf8(settings.Host()), ToUtf8(settings.User()), ToUtf8(settings.Password()),
                         settings.Port()};
}

bool UsableNames(JobHost& host, std::string_view database, std::string_view file,
                 const JobConnection& connection) {
    for (std::string_view value :
         {database, file, std::string_view(connection.host), std::string_view(connection.user)})
        if (value.find('\0') != std::string_view::npos) {
            host.ShowMessage(u"数据库名称、主机名或用户名中含有无法使用的字符!", kMessageNotice);
            return false;
        }
    return true;
}

bool WriteWorkFiles(JobHost& host, JobFiles& files, const JobConnection& connection,
                    const std::string& script) {
    auto fail = [&](const std::string& path) {
        RemoveJobFolder(files);
        host.ReportFileError(path);
        return false;
    };
    if (!connection.password.empty() &&
        !WriteFileAtomically(files.optionFile, OptionFileText(connection.password, "\n"), 0600))
        return fail(files.optionFile);
    if (!WriteFileAtomically(files.script, script, 0600))
        return fail(files.script);
    if (!WriteFileAtomically(files.runningMarker, "", 0600))
        return fail(files.runningMarker);
    return true;
}

} // namespace tidewell
