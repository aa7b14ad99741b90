/*
 * Estimates how far a running dump or restore has got by watching it from outside: file sizes, the
 * program's read position and its error output. Sample does the work and builds on what earlier
 * calls left behind: the pid, the highest byte count so far and the current table. In a backup the
 * table comes from the program's verbose lines. In a restore it comes from a section index that a
 * background thread fills while scanning the input, shared with Sample under the index's mutex.
 */
#include "job_progress_probe.h"

#include "files.h"
#include "mapped_file.h"
#include "process.h"

#include <algorithm>
#include <mutex>

namespace tidewell {

namespace {

constexpr std::string_view kVerboseTable = "-- Retrieving table structure for table ";
// The scan maps this much of the file at a time.
constexpr std::size_t kScanChunk = 16 << 20;
// At most this much of the error file is read per sample; the --verbose lines are few and short.
constexpr std::size_t kErrorReadLimit = 64 << 10;

} // namespace

// "-- Retrieving table structure for table orders..." gives "orders". A line that does not start
// this way gives an empty string, which ReadVerboseLines takes as no new table.
std::string VerboseTableName(std::string_view line) {
    if (!line.starts_with(kVerboseTable))
        return {};
    line.remove_prefix(kVerboseTable.size());
    if (line.ends_with("..."))
        line.remove_suffix(3);
    return std::string(line);
}

// Owned jointly by the probe and its scan thread. Until complete is set, sections may still grow,
// so its size is no table count yet.
struct ProgressProbe::SectionIndex {
    std::mutex mutex;
    std::vector<DumpSection> sections;
    bool complete = false;
};

ProgressProbe::ProgressProbe(ProgressPlan plan, std::string errorFile, std::string programPidFile)
    : plan_(std::move(plan)), errorFile_(std::move(errorFile)), programPidFile_(std::move(programPidFile)) {
    if (plan_.backup || plan_.inputFile.empty())
        return;
    sections_ = std::make_shared<SectionIndex>();
    // The thread gets its own copies of the index pointer and the path and touches no member of
    // the probe.
    scan_ = std::jthread([index = sections_, path = plan_.inputFile](std::stop_token stop) {
        MappedFile file;
        std::uint64_t size = 0;
        if (file.Open(path, MappedFile::Access::ReadOnly))
            size = file.Size().value_or(0);
        // The dump's own section reader, fed part after part; the sections found so far are published as
        // each part has been read.
        DumpScanner scanner;
        // A file of 40 MiB is fed as 16, 16 and 8 MiB. One that cannot be opened keeps size 0 and
        // skips the loop.
        for (std::uint64_t offset = 0; offset < size && !stop.stop_requested();) {
            std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(kScanChunk, size - offset));
            std::optional<FileView> view = file.Map(offset, length);
            if (!view)
                break;
            scanner.Feed(
                std::string_view(reinterpret_cast<const char*>(view->Bytes().data()), view->Bytes().size()));
            {
                // Held for the copy only, not for the scan, so a sample hardly waits.
                std::lock_guard lock(index->mutex);
                const std::vector<DumpSection>& found = scanner.SectionsSoFar();
                index->sections.assign(found.begin(), found.end());
            }
            offset += length;
        }
        std::lock_guard lock(index->mutex);
        index->complete = true;
    });
}

// The jthread member asks its thread to stop and joins it, so destruction can wait for the part
// being scanned.
ProgressProbe::~ProgressProbe() = default;

void ProgressProbe::ReadVerboseLines() {
    std::string text;
    if (!ReadFilePart(errorFile_, errorOffset_, kErrorReadLimit, text) || text.empty())
        return;
    // The next call reads on from here; what exceeds the limit is left for later samples.
    errorOffset_ += text.size();
    partialLine_ += text;
    size_t start = 0;
    for (size_t end; (end = partialLine_.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string name = VerboseTableName(std::string_view(partialLine_).substr(start, end - start));
        if (!name.empty()) {
            table_ = std::move(name);
            ++tableIndex_;
        }
    }
    // The unfinished last line stays and is joined with the next read, so a name split between two
    // reads is still found whole.
    partialLine_.erase(0, start);
}

void ProgressProbe::LocateSection(std::uint64_t position) {
    std::lock_guard lock(sections_->mutex);
    const std::vector<DumpSection>& all = sections_->sections;
    // Finds the first section that starts behind the position; the one before it is being read.
    // With offsets 100, 500 and 900, position 600 gives the second section and index 2. Position
    // 50 lies before the first section and changes nothing.
    auto after = std::upper_bound(all.begin(), all.end(), position,
                                  [](std::uint64_t p, const DumpSection& s) { return p < s.offset; });
    if (after == all.begin())
        return;
    table_ = std::prev(after)->name;
    tableIndex_ = static_cast<int>(after - all.begin());
    if (sections_->complete)
        plan_.tableCount = static_cast<int>(all.size());
}

ProgressSample ProgressProbe::Sample(std::chrono::milliseconds elapsed) {
    if (programPid_ <= 0) {
        std::string text;
        // The newline at the end shows that the number was written in full; half a pid could name
        // another process.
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
        // Never beyond the total and never backwards. Without a read position, the last values
        // stand.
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
