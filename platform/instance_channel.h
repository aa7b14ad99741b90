#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tidewell {

// How a later start reaches the running instance: a per-user local socket beside the single-instance lock.
// Only the instance that holds the lock listens; a start that finds the lock taken asks it to come forward.
class InstanceChannel {
public:
    InstanceChannel();
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;
    ~InstanceChannel();

    // Listens (replacing a socket left by an instance that died: the lock says none runs now) and calls
    // onRaise on the user-interface thread for every request. False when it cannot listen.
    bool Listen(std::function<void()> onRaise);

    // From a start that found the lock taken: asks the running instance to show its window. False when no
    // one took the request within the time.
    static bool AskToRaise(int timeoutMs = 1000);

    // $XDG_RUNTIME_DIR/eTidewell.socket, else the temp folder with the user id in the name.
    static std::string SocketPath();

private:
    struct Server;
    std::unique_ptr<Server> server_;
};

} // namespace tidewell
