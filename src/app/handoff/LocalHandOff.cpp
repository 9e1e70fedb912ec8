#include "app/handoff/LocalHandOff.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <sys/socket.h>
#include <unistd.h>

namespace wf {

namespace {
// The other end of a connected local socket runs as this user.
bool peerIsThisUser(qintptr descriptor) {
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::getuid();
}
} // namespace

struct LocalHandOff::Server {
    QLocalServer server;
    qsizetype maxBytes = 0;
    Receiver receiver;
};

LocalHandOff::LocalHandOff(qsizetype maxBytes, Receiver receiver, QObject* parent)
    : QObject(parent), m_server(new Server) {
    m_server->maxBytes = maxBytes;
    m_server->receiver = std::move(receiver);
    // Only this user's programs may connect.
    m_server->server.setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(&m_server->server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->server.nextPendingConnection()) {
            socket->setParent(this);
            if (!peerIsThisUser(socket->socketDescriptor())) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            auto buffer = std::make_shared<QByteArray>();
            auto overflow = std::make_shared<bool>(false);
            QPointer<QLocalSocket> guard(socket);
            QObject::connect(socket, &QLocalSocket::readyRead, this, [this, guard, buffer, overflow] {
                if (!guard)
                    return;
                buffer->append(guard->readAll());
                if (buffer->size() > m_server->maxBytes) {
                    *overflow = true;
                    buffer->clear();
                    guard->abort();
                }
            });
            QObject::connect(socket, &QLocalSocket::disconnected, this, [this, guard, buffer, overflow] {
                if (guard) {
                    buffer->append(guard->readAll());
                    guard->deleteLater();
                }
                if (!*overflow && buffer->size() <= m_server->maxBytes && m_server->receiver)
                    m_server->receiver(*buffer);
            });
        }
    });
}

LocalHandOff::~LocalHandOff() { delete m_server; }

bool LocalHandOff::listen(const QString& name) {
    // A program that answers keeps the name; a socket file a crash left behind is removed.
    {
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(500))
            return false;
    }
    QLocalServer::removeServer(name);
    return m_server->server.listen(name);
}

bool LocalHandOff::isListening() const { return m_server->server.isListening(); }

bool LocalHandOff::send(const QString& name, const QByteArray& message, int timeoutMilliseconds) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMilliseconds))
        return false;
    if (!peerIsThisUser(socket.socketDescriptor())) {
        socket.abort();
        return false;
    }
    socket.write(message);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(timeoutMilliseconds))
            return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMilliseconds);
    return true;
}

} // namespace wf
