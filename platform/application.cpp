#include "application.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QLocale>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <cassert>

namespace tidewell {

struct Application::State {
    State(int& argc, char** argv) : app(argc, argv) {}
    QApplication app;
    QTranslator qtTexts;
};

Application::Application(int& argc, char** argv) : state_(std::make_unique<State>(argc, argv)) {
    // Closing the last window must not end the program: the run decides when it ends.
    QApplication::setQuitOnLastWindowClosed(false);
    // The program speaks Chinese whatever the session's language, and so do the platform's own dialogs and
    // buttons (file dialogs, plain message boxes). Without the translations they stay English.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    if (state_->qtTexts.load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_",
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&state_->qtTexts);
}

Application::~Application() = default;

bool Application::Exists() {
    return QCoreApplication::instance() != nullptr;
}

bool Application::IsUiThread() {
    return QCoreApplication::instance() != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

void Application::PostToUiThread(std::function<void()> function) {
    QCoreApplication* app = QCoreApplication::instance();
    assert(app && "PostToUiThread needs the application object");
    QMetaObject::invokeMethod(app, std::move(function), Qt::QueuedConnection);
}

void Application::RunLater(int milliseconds, std::function<void()> function) {
    QTimer::singleShot(milliseconds, QCoreApplication::instance(), std::move(function));
}

void Application::ProcessEvents(int maxMilliseconds) {
    if (maxMilliseconds <= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < maxMilliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                        static_cast<int>(maxMilliseconds - timer.elapsed()));
    }
}

} // namespace tidewell
