#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

namespace wf {

// One message from a later start of the program to the one already running, over a local socket only the
// user can reach (HandOffPlace). Each end checks that the other runs as this user: the server drops any other
// peer, the sender sends nothing to one. The server reads each connection's bytes, at most a bound, and hands
// them on when the sender is done; a sender that goes past the bound is cut off and its message dropped.
class LocalHandOff : public QObject {
public:
    using Receiver = std::function<void(const QByteArray& message)>;

    LocalHandOff(qsizetype maxBytes, Receiver receiver, QObject* parent = nullptr);
    ~LocalHandOff() override;

    // Starts listening under the name; a socket left by a program that is gone is removed first. False when
    // another program listens under it already, or the socket cannot be made.
    bool listen(const QString& name);
    bool isListening() const;

    // Sends the message to the program listening under the name; false when none of this user answers in time.
    static bool send(const QString& name, const QByteArray& message, int timeoutMilliseconds = 2000);

private:
    struct Server;
    Server* m_server;
};

} // namespace wf
