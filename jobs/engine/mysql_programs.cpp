#include "mysql_programs.h"

namespace tidewell {

bool IsDumpProgramPath(std::string_view path) {
    return path.ends_with("/mysqldump") || path.ends_with("/mariadb-dump");
}

std::string ClientProgramPath(std::string_view dumpProgram) {
    size_t slash = dumpProgram.find_last_of('/');
    std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : dumpProgram.substr(0, slash + 1);
    std::string_view name = slash == std::string_view::npos ? dumpProgram : dumpProgram.substr(slash + 1);
    return std::string(folder) + (name == "mariadb-dump" ? "mariadb" : "mysql");
}

} // namespace tidewell
