#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

namespace tidewell {

// Where a job's progress is read from, set by the job at its start.
struct ProgressPlan {
    bool backup = true;
    std::string growingFile; // backup: the temporary dump, whose size is what has been written
    bool packed = false;     // backup: compressed on its way, so what the packer has read is what was written
    std::string inputFile;   // restore: the backup file that the client reads
    std::string layoutFile;  // restore: the scan of that file (tables and where they are); empty: none
    std::string resultFile;  // what the completion names: the backup written, or the backup restored
    std::uint64_t total = 0; // backup: the estimate (0: none); restore: the input file's size
    int tableCount = 0;      // backup: the tables (and views) of the database; restore: the scan's tables
};

// One reading of a running job, taken by the controller.
struct ProgressSample {
    std::chrono::milliseconds elapsed{0}; // since the job started
    std::uint64_t done = 0;               // bytes written (backup) or read (restore) so far
    std::uint64_t total = 0;              // 0: not known
    bool totalIsEstimate = true;          // a backup's total is a guess, a restore's is the file's size
    double programCpuSeconds = -1;        // the MySQL program's processor time so far; below 0: not known
    std::string table;                    // the table being worked on; empty: none yet
    int tableIndex = 0;                   // its place, from 1
    int tableCount = 0;                   // 0: not known
};

// What the running page and the console show of it.
struct ProgressView {
    double fraction = 0; // 0 to 1; never goes back, and stays short of 1 until the job has ended
    int percent = 0;
    std::u16string amounts; // "已写入 312 MB / 约 1.2 GB · 45 MB/s · 剩余约 20 秒"
    std::u16string table;   // "当前表: orders (12/40)"; empty before the first table
    std::u16string stall;   // "已经 60 秒没有进展" while the program works without getting anywhere
    friend bool operator==(const ProgressView&, const ProgressView&) = default;
};

// Turns the readings of one job into what is shown: the fraction done (which never moves backwards, and
// where the total is a guess grows the guess rather than pass it), the rate over the last few seconds, the
// time left, and a stall notice.
class ProgressEstimator {
public:
    static constexpr double kShortOfFull = 0.99;
    static constexpr std::chrono::seconds kStallAfter{60};

    explicit ProgressEstimator(bool backup) : backup_(backup) {}

    ProgressView Update(const ProgressSample& sample);
    // The job has ended: the bar is full.
    ProgressView Finished() const;
    const ProgressView& Last() const { return last_; }

private:
    struct Point {
        std::chrono::milliseconds at;
        std::uint64_t done;
    };
    double Rate() const;

    bool backup_;
    std::deque<Point> recent_;
    ProgressView last_;
    std::uint64_t lastDone_ = 0;
    std::chrono::milliseconds lastGrowth_{0};
    double cpuAtLastGrowth_ = -1;
};

// "512 B", "9.5 KB", "312 MB", "1.2 GB" (units of 1024).
std::u16string FormatBytes(std::uint64_t bytes);
// "20 秒", "2 分 5 秒", "1 小时 3 分".
std::u16string FormatDuration(std::chrono::seconds duration);

} // namespace tidewell
