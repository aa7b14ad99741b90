#include "dump_files.h"

#include "database_facts.h"
#include "descriptors.h"
#include "file_creation.h"
#include "files.h"
#include "piped_process.h"
#include "text.h"

#include <algorithm>

namespace tidewell {

namespace {

// A new file beside the one it is to replace ("<path>.part-XXXXXX"), mode 0600, or the mode and group of the
// file already there. None when it cannot be made.
std::optional<std::string> PrivateFileReplacing(const std::string& path, std::string_view contents) {
    std::optional<std::string> temporary = CreateUniqueFile(path + ".part-", contents, 0600);
    if (temporary && KindOfPath(path) == PathKind::File && !TakeModeOf(*temporary, path)) {
        DeleteFileForce(*temporary);
        return std::nullopt;
    }
    return temporary;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// The unnamed form of PrivateFileReplacing; not open when the file system has no unnamed files. failed is
// set when it has, but the file could not be made ready.
UniqueFd UnnamedFileReplacing(const std::string& path, std::string_view contents, bool& failed) {
    UniqueFd fd = CreateUnnamedFile(FolderOf(path));
    if (fd.IsOpen() && ((KindOfPath(path) == PathKind::File && !TakeModeOf(fd.Get(), path)) ||
                        !WriteAll(fd.Get(), contents))) {
        failed = true;
        fd.Reset();
    }
    return fd;
}

} // namespace

std::u16string WhyFileCannotBeMade(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string folder =
        slash == std::string::npos ? std::string(".") : path.substr(0, std::max<size_t>(slash, 1));
    std::u16string named = u"文件夹\"" + FromUtf8(folder) + u"\"";
    switch (WhyFolderRefusesNewFiles(folder)) {
    case FolderRefusal::Missing:
        return named + u"不存在";
    case FolderRefusal::NotWritable:
        return named + u"没有写入权限";
    case FolderRefusal::Full:
        return named + u"所在的磁盘已满";
    case FolderRefusal::None:
        break;
    }
    return {};
}

std::optional<std::string> PrepareDumpFiles(ScriptValues& values, JobFiles& files, const std::string& backup,
                                            const std::string& sidecar, std::string_view sidecarText) {
    values.backupFile = backup;
    values.sidecar = sidecar;
    // Where it can be, the dump has no name until it is complete: a job killed outright leaves nothing.
    bool failed = false;
    UniqueFd unnamedSidecar = UnnamedFileReplacing(sidecar, sidecarText, failed);
    if (failed)
        return sidecar;
    UniqueFd unnamedDump = unnamedSidecar.IsOpen() ? UnnamedFileReplacing(backup, "", failed) : UniqueFd();
    if (failed)
        return backup;
    if (unnamedDump.IsOpen()) {
        // The names it gets for the moment between its link and its rename.
        values.temporarySidecar = RandomName(sidecar + ".part-");
        values.temporaryBackup = RandomName(backup + ".part-");
        values.temporarySidecarFd = kUnnamedSidecarFd;
        values.temporaryBackupFd = kUnnamedDumpFd;
        values.growingDump = "/proc/self/fd/" + std::to_string(unnamedDump.Get());
        files.unnamedSidecar = std::move(unnamedSidecar);
        files.unnamedDump = std::move(unnamedDump);
        files.temporaries.push_back(values.temporarySidecar);
        files.temporaries.push_back(values.temporaryBackup);
        return std::nullopt;
    }
    std::optional<std::string> temporarySidecar = PrivateFileReplacing(sidecar, sidecarText);
    if (!temporarySidecar)
        return sidecar;
    std::optional<std::string> temporaryBackup = PrivateFileReplacing(backup, "");
    if (!temporaryBackup) {
        DeleteFileForce(*temporarySidecar);
        return backup;
    }
    files.temporaries.push_back(*temporarySidecar);
    files.temporaries.push_back(*temporaryBackup);
    values.temporaryBackup = *temporaryBackup;
    values.temporarySidecar = *temporarySidecar;
    values.growingDump = *temporaryBackup;
    return std::nullopt;
}

ProgressPlan DumpProgress(DatabaseConnection& connection, const std::string& database,
                          const ScriptValues& values, const std::string& resultFile) {
    DatabaseSize size = SizeOfDatabase(connection, database);
    ProgressPlan plan;
    plan.tableCount = size.tableCount;
    plan.backup = true;
    plan.growingFile = values.growingDump.empty() ? values.temporaryBackup : values.growingDump;
    // The script's program is then the packer, the last of its pipe, or the feeder that packs what it reads.
    plan.packed = !values.packer.empty() || values.dumpPackLevel > 0;
    plan.resultFile = resultFile;
    plan.total = DumpEstimate(FileSize(values.backupFile), size.dataBytes, plan.packed);
    return plan;
}

} // namespace tidewell
