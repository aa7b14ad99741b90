#include "process.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace tidewell {
namespace {

// Waits up to the limit for the child to end; kills it when it does not.
std::optional<int> EndsWithin(ChildProcess& child, std::chrono::milliseconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(2)))
        if (!child.IsRunning())
            return child.ExitStatus();
    ::kill(child.Pid(), SIGKILL);
    child.Wait();
    return std::nullopt;
}

// A cancel may come at once after the start, before the child has made its own group: the signal must not be
// lost then, nor at any later moment. Run many times, since the moment is a race.
TEST(ChildProcessGroup, ASignalSentRightAfterTheStartReachesTheChild) {
    int lost = 0;
    for (int i = 0; i < 300 && lost < 3; ++i) {
        std::optional<ChildProcess> child = ChildProcess::Start({"/bin/sleep", "30"});
        ASSERT_TRUE(child);
        if (i % 3 == 1)
            std::this_thread::sleep_for(std::chrono::microseconds(50 * (i % 7)));
        EXPECT_TRUE(child->SignalGroup(SIGTERM)) << "round " << i;
        std::optional<int> status = EndsWithin(*child, std::chrono::seconds(2));
        if (status != 128 + SIGTERM)
            ++lost;
    }
    EXPECT_EQ(lost, 0);
}

} // namespace
} // namespace tidewell
