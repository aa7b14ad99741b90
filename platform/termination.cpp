/*
 * Carries a signal from its handler to the event loop through a pipe: the signal handler writes a
 * byte, and a notifier on the read end empties the pipe and calls the stored function. An unread
 * byte thus also shows that a request is waiting.
 */
#include "termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace tidewell {

namespace {
int wakePipe[2] = {-1, -1};
std::function<void()>* currentHandler = nullptr;

void OnSignal(int) {
    char byte = 1;
    // Only async-signal-safe work here: one byte into the pipe.
    [[maybe_unused]] ssize_t ignored = ::write(wakePipe[1], &byte, 1);
}
} // namespace

void OnTerminationRequest(std::function<void()> handler) {
    static std::function<void()> stored;
    stored = std::move(handler);
    currentHandler = &stored;
    // Once the pipe exists, a later call only replaces the stored function.
    if (wakePipe[0] >= 0)
        return;
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char buffer[64];
        // Several signals may have left several bytes; reading them all makes one call of them.
        while (::read(wakePipe[0], buffer, sizeof buffer) > 0) {
        }
        if (currentHandler && *currentHandler)
            (*currentHandler)();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

bool TerminationRequestWaiting() {
    if (wakePipe[0] < 0)
        return false;
    // The zero timeout looks without waiting and leaves the byte for the notifier.
    pollfd waiting{wakePipe[0], POLLIN, 0};
    return ::poll(&waiting, 1, 0) == 1 && (waiting.revents & POLLIN) != 0;
}

} // namespace tidewell
