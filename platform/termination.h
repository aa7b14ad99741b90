#pragma once

#include <functional>

namespace tidewell {

// Turns SIGTERM, SIGINT and SIGHUP (a logout, a service stop, Ctrl+C in a terminal) into a call on the
// user-interface thread, so that the program can close the way its close button does. Needs the
// application object; the last handler installed wins.
void OnTerminationRequest(std::function<void()> handler);

// True while such a request has come and waits for the user-interface thread, which a helper program that
// the thread waits for must not hold up.
bool TerminationRequestWaiting();

} // namespace tidewell
