#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace tidewell {

// Calls a function on the user-interface thread whenever a descriptor becomes readable. The descriptor stays
// the caller's. The object may be destroyed from inside its own call.
class ReadableNotifier {
public:
    ReadableNotifier(int fd, std::function<void()> onReadable);
    ReadableNotifier(const ReadableNotifier&) = delete;
    ReadableNotifier& operator=(const ReadableNotifier&) = delete;
    ~ReadableNotifier();

private:
    struct Releaser {
        void operator()(QSocketNotifier* notifier) const;
    };
    std::unique_ptr<QSocketNotifier, Releaser> notifier_;
};

} // namespace tidewell
