#include "job_progress_probe.h"

#include "files.h"
#include "process.h"
#include "restore_feed.h"

#include <algorithm>

namespace tidewell {

namespace {

constexpr std::string_view kVerboseTable = "-- Retrieving table structure for table ";
// At most this much of the error file is read per sample; the --verbose lines are few and short.
constexpr std::size_t kErrorReadLimit = 64 << 10;

} // namespace

std::string VerboseTableName(std::string_view line) {
    if (!line.starts_with(kVerboseTable))
        return {};
    line.remove_prefix(kVerboseTable.size());
    if (line.ends_with("..."))
        line.remove_suffix(3);
    return std::string(line);
}

ProgressProbe::ProgressProbe(ProgressPlan plan, std::string errorFile, std::string programPidFile)
    : plan_(std::move(plan)), errorFile_(std::move(errorFile)), programPidFile_(std::move(programPidFile)) {
    if (plan_.backup || plan_.layoutFile.empty())
        return;
    // Sections of a file the scan did not understand may be anything: neither named nor counted.
    std::optional<StoredScan> scan = ReadStoredScanFile(plan_.layoutFile);
    if (!scan || !scan->layout.recognised)
        return;
    recognised_ = true;
    for (const DumpSection& section : scan->layout.sections)
        if (section.kind == DumpSection::Kind::Table)
            tables_.push_back(section);
    dumpSize_ = scan->layout.size;
    plan_.tableCount = static_cast<int>(scan->layout.Tables());
}

ProgressProbe::~ProgressProbe() = default;

void ProgressProbe::ReadVerboseLines() {
    std::string text;
    if (!ReadFilePart(errorFile_, errorOffset_, kErrorReadLimit, text) || text.empty())
        return;
    errorOffset_ += text.size();
    partialLine_ += text;
    size_t start = 0;
    for (size_t end; (end = partialLine_.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string name = VerboseTableName(std::string_view(partialLine_).substr(start, end - start));
        if (!name.empty()) {
            namedTables_.insert(name);
            table_ = std::move(name);
            tableIndex_ = static_cast<int>(namedTables_.size());
        }
    }
    partialLine_.erase(0, start);
}

void ProgressProbe::LocateSection(std::uint64_t position) {
    if (tables_.empty())
        return;
    // The position is in the file; a compressed file's sections lie in its uncompressed dump, in about the
    // same share.
    std::uint64_t at = position;
    if (plan_.total > 0 && dumpSize_ != plan_.total)
        at = static_cast<std::uint64_t>(static_cast<long double>(position) / plan_.total * dumpSize_);
    auto after = std::upper_bound(tables_.begin(), tables_.end(), at,
                                  [](std::uint64_t p, const DumpSection& s) { return p < s.offset; });
    if (after == tables_.begin())
        return;
    table_ = std::prev(after)->name;
    tableIndex_ = static_cast<int>(after - tables_.begin());
}

ProgressSample ProgressProbe::Sample(std::chrono::milliseconds elapsed) {
    if (programPid_ <= 0) {
        std::string text;
        if (ReadWholeFile(programPidFile_, text) && !text.empty() && text.back() == '\n')
            programPid_ = std::atoi(text.c_str());
    }
    ProgressSample sample;
    sample.elapsed = elapsed;
    sample.total = plan_.total;
    sample.totalIsEstimate = plan_.backup;
    if (plan_.backup) {
        // A compressed dump is counted before it is packed, as the estimate is; the packed file's size is
        // what is left where the system does not count a process's reads.
        std::optional<std::uint64_t> written = plan_.packed ? BytesReadBy(programPid_) : std::nullopt;
        done_ = std::max(done_, written ? *written : FileSize(plan_.growingFile).value_or(0));
        ReadVerboseLines();
    } else if (std::optional<std::uint64_t> position = InputReadPosition(programPid_)) {
        done_ = std::max(done_, std::min(*position, plan_.total));
        LocateSection(done_);
    }
    sample.done = done_;
    sample.programCpuSeconds = ProcessCpuSeconds(programPid_).value_or(-1);
    sample.table = table_;
    sample.tableIndex = tableIndex_;
    sample.tableCount = plan_.tableCount;
    return sample;
}

} // namespace tidewell
