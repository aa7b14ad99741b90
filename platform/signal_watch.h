#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace tidewell {

// Termination requests (TERM, INT, HUP) taken on a thread of their own instead of ending the process, so
// that a helper can first stop the programs it drives. Made before any other thread, which then inherits
// the blocked signals.
class TerminationWatch {
public:
    explicit TerminationWatch(std::function<void(int)> onSignal);
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;
    ~TerminationWatch();

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A write to a pipe whose reader has gone then fails with EPIPE instead of ending the process.
void IgnoreBrokenPipes();

} // namespace tidewell
