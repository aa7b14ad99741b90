#include "signal_watch.h"

#include <csignal>
#include <ctime>
#include <pthread.h>

namespace tidewell {

namespace {

sigset_t TerminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&set, s);
    return set;
}

} // namespace

TerminationWatch::TerminationWatch(std::function<void(int)> onSignal) {
    sigset_t set = TerminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    thread_ = std::thread([this, onSignal = std::move(onSignal), set] {
        timespec period{0, 100 * 1000 * 1000};
        while (!stop_) {
            int signal = sigtimedwait(&set, nullptr, &period);
            if (signal > 0 && !stop_)
                onSignal(signal);
        }
    });
}

TerminationWatch::~TerminationWatch() {
    // The thread is woken at once rather than at its next period's end: the process is done, and its exit
    // should not wait. A request that comes now is not passed on either way.
    stop_ = true;
    ::pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
}

void IgnoreBrokenPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace tidewell
