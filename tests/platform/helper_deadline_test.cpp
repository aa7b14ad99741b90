// A short-lived helper program never holds up the one who waits for it: its time limit ends it, with all it
// started, and so does a termination request that waits meanwhile.
#include "application.h"
#include "program_run.h"
#include "termination.h"
#include "test_support.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>

namespace tidewell {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(HelperDeadline, AProgramPastItsLimitEndsWithAllItStarted) {
    struct Row {
        const char* name;
        std::string script;
    };
    // Each row's sleep has a length of its own, so that what it left running can be looked for.
    for (const Row& row :
         {Row{"sleeps", "sleep 41.17"}, Row{"leaves a child holding the pipes", "sleep 42.17 & wait"},
          Row{"ignores TERM", "trap '' TERM; sleep 43.17"}}) {
        SCOPED_TRACE(row.name);
        std::string length = row.script.substr(row.script.find("4"), 5);
        auto start = Clock::now();
        std::optional<ProgramOutput> ran =
            RunProgram({"/bin/sh", "-c", row.script}, {}, std::chrono::milliseconds(300));
        ASSERT_TRUE(ran);
        EXPECT_EQ(ran->end, ProgramOutput::End::TimedOut);
        EXPECT_NE(ran->status, 0);
        // The limit, the second a stubborn program gets for its TERM, and a loaded machine's delays.
        EXPECT_LT(SecondsSince(start), 5.0);
        // A killed process is gone once its parent, here init, has reaped it.
        for (int look = 0; look < 200 && !test::ProcessesMentioning(length).empty(); ++look)
            ::usleep(10000);
        EXPECT_EQ(test::ProcessesMentioning(length), std::vector<std::string>{});
    }
    std::optional<ProgramOutput> quick = RunProgram({"/bin/sh", "-c", "echo done"});
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->end, ProgramOutput::End::Ran);
    EXPECT_EQ(quick->output, "done\n");
}

// The command line blocks the termination signals while a job starts; the window hands them to its
// user-interface thread. Either way a helper that thread waits for ends at once.
TEST(HelperDeadline, ATerminationRequestEndsTheHelperAtOnce) {
    bool requested = false;
    OnTerminationRequest([&] { requested = true; });
    for (bool blocked : {true, false}) {
        SCOPED_TRACE(blocked ? "blocked" : "handed to the user-interface thread");
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        if (blocked)
            pthread_sigmask(SIG_BLOCK, &term, nullptr);
        ::raise(SIGTERM);
        auto start = Clock::now();
        std::optional<ProgramOutput> ran = RunProgram({"/bin/sleep", "34"});
        ASSERT_TRUE(ran);
        EXPECT_EQ(ran->end, ProgramOutput::End::Interrupted);
        EXPECT_LT(SecondsSince(start), 3.0) << "well within the limit of 10 s";
        if (blocked) {
            timespec none{0, 0};
            EXPECT_EQ(::sigtimedwait(&term, nullptr, &none), SIGTERM);
            pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
        } else {
            for (int i = 0; i < 100 && !requested; ++i)
                Application::ProcessEvents(10);
            EXPECT_TRUE(requested) << "the request still reaches the window";
        }
    }
    OnTerminationRequest({});
}

} // namespace
} // namespace tidewell
