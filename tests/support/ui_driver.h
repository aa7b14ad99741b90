#pragma once

#include "application.h"

#include <functional>

namespace tidewell::test {

// Runs the action on the user-interface thread as soon as the condition holds there, checking every few
// milliseconds, so that a test can answer a modal window that a call it is about to make will open. Gives up
// (and runs onTimeout) after the given time, which by default leaves a loaded machine plenty.
inline void WhenReady(std::function<bool()> condition, std::function<void()> action, int timeoutMs = 60000,
                      std::function<void()> onTimeout = {}) {
    struct Poll {
        static void Step(std::function<bool()> condition, std::function<void()> action, int left,
                         std::function<void()> onTimeout) {
            if (condition()) {
                action();
                return;
            }
            if (left <= 0) {
                if (onTimeout)
                    onTimeout();
                return;
            }
            Application::RunLater(5, [=] { Step(condition, action, left - 5, onTimeout); });
        }
    };
    Application::RunLater(0, [=] { Poll::Step(condition, action, timeoutMs, onTimeout); });
}

} // namespace tidewell::test
