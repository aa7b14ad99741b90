/*
 * Turns byte counts of a running job into the progress shown to the user. Update takes samples in
 * order of time and carries state between them: recent points for Rate, the last growth for the
 * stall notice, and the last view, below which the bar may not fall. Finished starts from that
 * same view.
 */
#include "job_progress.h"

#include "text.h"

#include <algorithm>
#include <cmath>

namespace tidewell {

namespace {

// The rate is taken over this much of the recent past, so that it follows a change of pace soon but does not
// jump with every reading.
constexpr std::chrono::milliseconds kRateWindow{3000};
// A guessed total that the work has reached is pushed this far ahead of it.
constexpr double kGuessHeadroom = 1.05;
// A program counts as busy in a stall when it used at least this share of one processor.
constexpr double kBusyShare = 0.5;

std::u16string Number(double value, bool oneDecimal) {
    char text[32];
    std::snprintf(text, sizeof text, oneDecimal ? "%.1f" : "%.0f", value);
    return FromUtf8(text);
}

} // namespace

std::u16string FormatBytes(std::uint64_t bytes) {
    static constexpr const char16_t* units[] = {u" KB", u" MB", u" GB", u" TB"};
    if (bytes < 1024)
        return FromUtf8(std::to_string(bytes)) + u" B";
    double value = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    // A value that would round to 1024 moves up a unit: 1023.6 KB is shown as 1.0 MB. TB is the
    // last unit and simply grows.
    while (value >= 1024 * 0.9995 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    // Below 10 a tenth still says something; above it only the whole number does.
    bool oneDecimal = value < 9.95;
    return Number(oneDecimal ? value : std::round(value), oneDecimal) + units[unit];
}

// A negative duration counts as 0. From an hour on the seconds are dropped: 3785 gives 1 小时 3 分.
std::u16string FormatDuration(std::chrono::seconds duration) {
    long long seconds = std::max<long long>(0, duration.count());
    auto n = [](long long value) { return FromUtf8(std::to_string(value)); };
    if (seconds < 60)
        return n(seconds) + u" 秒";
    if (seconds < 3600)
        return seconds % 60 == 0 ? n(seconds / 60) + u" 分"
                                 : n(seconds / 60) + u" 分 " + n(seconds % 60) + u" 秒";
    return n(seconds / 3600) + u" 小时 " + n(seconds / 60 % 60) + u" 分";
}

// 0 means not known, and Update then leaves out rate and time left. The check for a fallen count
// also keeps the unsigned subtraction from wrapping.
double ProgressEstimator::Rate() const {
    if (recent_.size() < 2)
        return 0;
    const Point& first = recent_.front();
    const Point& last = recent_.back();
    double seconds = std::chrono::duration<double>(last.at - first.at).count();
    if (seconds < 0.2 || last.done < first.done)
        return 0;
    return static_cast<double>(last.done - first.done) / seconds;
}

ProgressView ProgressEstimator::Update(const ProgressSample& sample) {
    recent_.push_back(Point{sample.elapsed, sample.done});
    // Two points stay however old they are, so that samples far apart still give a rate.
    while (recent_.size() > 2 && sample.elapsed - recent_.front().at > kRateWindow)
        recent_.pop_front();
    // The stall clock also restarts until a processor time is known, as the busy check compares
    // against it.
    if (sample.done > lastDone_ || cpuAtLastGrowth_ < 0) {
        lastDone_ = std::max(lastDone_, sample.done);
        lastGrowth_ = sample.elapsed;
        cpuAtLastGrowth_ = sample.programCpuSeconds;
    }

    ProgressView view;
    std::uint64_t total = sample.total;
    // A guess of 190 with 200 done becomes 211. The fraction would then fall from 188/190 to
    // 200/211, but the max below holds it.
    if (total > 0 && sample.totalIsEstimate && sample.done >= total)
        total = static_cast<std::uint64_t>(static_cast<double>(sample.done) * kGuessHeadroom) + 1;
    double fraction = total > 0 ? static_cast<double>(sample.done) / static_cast<double>(total) : 0;
    view.fraction = std::max(last_.fraction, std::min(fraction, kShortOfFull));
    view.percent = static_cast<int>(view.fraction * 100);

    view.amounts = (backup_ ? u"已写入 " : u"已读取 ") + FormatBytes(sample.done);
    if (total > 0)
        view.amounts += (sample.totalIsEstimate ? u" / 约 " : u" / ") + FormatBytes(total);
    double rate = Rate();
    if (rate > 0) {
        view.amounts += u" · " + FormatBytes(static_cast<std::uint64_t>(rate)) + u"/s";
        if (total > sample.done) {
            double left = static_cast<double>(total - sample.done) / rate;
            view.amounts +=
                u" · 剩余约 " + FormatDuration(std::chrono::seconds(static_cast<long long>(std::ceil(left))));
        }
    }

    if (!sample.table.empty()) {
        view.table = u"当前表: " + FromUtf8(sample.table);
        if (sample.tableIndex > 0)
            view.table += u" (" + FromUtf8(std::to_string(sample.tableIndex)) +
                          (sample.tableCount > 0 ? u"/" + FromUtf8(std::to_string(sample.tableCount)) : u"") +
                          u")";
    }

    auto still = sample.elapsed - lastGrowth_;
    if (still >= kStallAfter) {
        double stillSeconds = std::chrono::duration<double>(still).count();
        // After 60 seconds without growth the program must have used 30 seconds of processor time;
        // one that mostly waits gets no notice.
        bool busy = sample.programCpuSeconds < 0 || cpuAtLastGrowth_ < 0 ||
                    sample.programCpuSeconds - cpuAtLastGrowth_ >= kBusyShare * stillSeconds;
        if (busy)
            view.stall =
                u"已经 " + FromUtf8(std::to_string(static_cast<long long>(stillSeconds))) + u" 秒没有进展";
    }
    last_ = view;
    return view;
}

// Works on a copy, so Last still gives the view from the last Update.
ProgressView ProgressEstimator::Finished() const {
    ProgressView view = last_;
    view.fraction = 1;
    view.percent = 100;
    view.stall.clear();
    return view;
}

} // namespace tidewell
