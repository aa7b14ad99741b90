#include "readable_notifier.h"

#include <QSocketNotifier>

namespace tidewell {

ReadableNotifier::ReadableNotifier(int fd, std::function<void()> onReadable)
    : notifier_(new QSocketNotifier(fd, QSocketNotifier::Read)) {
    QObject::connect(notifier_.get(), &QSocketNotifier::activated,
                     [call = std::move(onReadable)](QSocketDescriptor, QSocketNotifier::Type) { call(); });
}

ReadableNotifier::~ReadableNotifier() = default;

// The notifier may be in the middle of its own signal: it is switched off now and deleted by the event loop.
void ReadableNotifier::Releaser::operator()(QSocketNotifier* notifier) const {
    notifier->setEnabled(false);
    notifier->deleteLater();
}

} // namespace tidewell
