/*
 * Lets a second start signal the running instance over a local socket. The running one listens and
 * calls back when a whole request line matches; the second connects, writes that line and leaves
 * without waiting for an answer.
 */
#include "instance_channel.h"

#include "work_folder.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>

namespace tidewell {

namespace {
// The one request there is; anything else on the socket is ignored.
constexpr char kRaiseRequest[] = "raise\n";
} // namespace

struct InstanceChannel::Server {
    QLocalServer server;
};

InstanceChannel::InstanceChannel() = default;
InstanceChannel::~InstanceChannel() = default;

std::string InstanceChannel::SocketPath() {
    std::string lock = SingleInstanceLock::LockFilePath();
    // Swaps the ending, so the lock path must end in ".lock".
    return lock.substr(0, lock.size() - std::string_view(".lock").size()) + ".socket";
}

bool InstanceChannel::Listen(std::function<void()> onRaise) {
    server_ = std::make_unique<Server>();
    QLocalServer& server = server_->server;
    // Only this user may connect.
    server.setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = QString::fromStdString(SocketPath());
    // A socket file left by a dead process would make listen fail. Removing it would also cut off
    // a live listener, so the caller must hold the lock.
    QLocalServer::removeServer(path);
    if (!server.listen(path)) {
        server_.reset();
        return false;
    }
    QObject::connect(&server, &QLocalServer::newConnection, &server, [&server, onRaise] {
        while (QLocalSocket* socket = server.nextPendingConnection()) {
            // Deletion is deferred because disconnectFromServer can emit disconnected while the
            // handler below is still running.
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, onRaise] {
                // The line may arrive in pieces; wait for its end.
                if (!socket->canReadLine())
                    return;
                const QByteArray line = socket->readLine(64);
                socket->disconnectFromServer();
                if (line == kRaiseRequest && onRaise)
                    onRaise();
            });
        }
    });
    return true;
}

bool InstanceChannel::AskToRaise(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(SocketPath()));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kRaiseRequest);
    // True means the request was written, not that a window was raised. Both waits use the full
    // timeout, so 1000 can take up to two seconds.
    return socket.waitForBytesWritten(timeoutMs);
}

} // namespace tidewell
