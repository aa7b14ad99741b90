#pragma once

#include <functional>
#include <memory>

namespace tidewell {

// The platform's application object (windows, fonts, events). Exactly one lives while any window, font or
// canvas of this layer is used; it is made in main() before anything else of the user interface.
class Application {
public:
    Application(int& argc, char** argv);
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    ~Application();

    static bool Exists();
    static bool IsUiThread();

    // Runs the function later on the user-interface thread; safe from any thread.
    static void PostToUiThread(std::function<void()> function);
    // Runs the function on the user-interface thread after the given time; call it on that thread.
    static void RunLater(int milliseconds, std::function<void()> function);

    // Handles the events that are pending, at most for the given time (tests and nested waits).
    static void ProcessEvents(int maxMilliseconds = 0);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace tidewell
