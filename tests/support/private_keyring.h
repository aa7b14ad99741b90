#pragma once

#include "test_support.h"

#include <string>

namespace tidewell::test {

// A session bus of its own with a Secret Service (gnome-keyring-daemon, its login keyring unlocked and kept
// in a temporary folder) on it, made the bus of this process and of the programs it starts. Both daemons are
// ended by their process ids when the object dies. Made before anything in the process has used the bus.
class PrivateKeyring {
public:
    PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;
    ~PrivateKeyring();

    // Whether both daemons started and the service owns its name on the bus.
    bool Running() const { return running_; }
    const std::string& BusAddress() const { return address_; }

private:
    TempFolder folder_;
    std::string address_;
    int busPid_ = 0;
    int keyringPid_ = 0;
    bool running_ = false;
};

// Points this process at a session bus where nobody listens, so that no Secret Service can answer.
void WithoutSessionBus();

} // namespace tidewell::test
