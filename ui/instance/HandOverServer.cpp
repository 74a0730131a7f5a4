#include "ui/instance/HandOverServer.h"

#include "ui/instance/HandOverMessage.h"

#include <QLocalSocket>
#include <QMetaObject>
#include <QTimer>

#include <memory>

namespace velodar {

namespace {

// What one connection has brought so far.
struct Reading {
    QByteArray bytes;
    bool done = false;
};

} // namespace

CHandOverServer::CHandOverServer(QObject* parent) : QObject(parent) {
    connect(&m_server, &QLocalServer::newConnection, this, &CHandOverServer::OnNewConnection);
}

bool CHandOverServer::Listen(const QString& socketPath) {
    if (!socketPath.startsWith(u'/'))
        return false;
    QLocalServer::removeServer(socketPath);
    return m_server.listen(socketPath);
}

void CHandOverServer::OnNewConnection() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        while (m_reading.size() >= static_cast<size_t>(kMaxOpenConnections)) {
            const std::function<void()> dropOldest = m_reading.begin()->second;
            dropOldest();
        }
        const quint64 id = m_nextConnection++;
        auto state = std::make_shared<Reading>();
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);

        // Ends the connection once: answers and reports a valid message,
        // drops anything else.
        auto finish = [this, id, socket, state, deadline](bool take) {
            if (state->done)
                return;
            state->done = true;
            m_reading.erase(id);
            deadline->stop();
            HandOverMessage m;
            if (take) {
                m = DecodeHandOver(state->bytes);
                take = m.check == HandOverCheck::Ok;
            }
            if (take) {
                socket->write(&kHandOverAck, 1);
                socket->flush();
                // Closes once the answer is out (deleted on `disconnected`);
                // a peer that never lets it out is cut off at the deadline.
                socket->disconnectFromServer();
                QTimer::singleShot(m_deadlineMs, socket, [socket] {
                    socket->abort();
                    socket->deleteLater();
                });
            } else {
                socket->abort();
                socket->deleteLater();
            }
            if (take) {
                QMetaObject::invokeMethod(
                    this, [this, n = m.dataNumber, text = m.text] { emit MessageReceived(n, text); },
                    Qt::QueuedConnection);
            }
        };

        auto onReadable = [socket, state, finish] {
            if (state->done)
                return;
            constexpr qint64 kMax = kHandOverHeaderSize + kHandOverMaxLength;
            // One byte past the largest message is enough to know it is too long.
            state->bytes += socket->read(kMax + 1 - state->bytes.size());
            const qint64 expected = HandOverExpectedSize(state->bytes);
            if (expected < 0 || state->bytes.size() > kMax) {
                finish(false);
                return;
            }
            if (expected > 0 && state->bytes.size() >= expected)
                finish(true); // more than expected fails the length check
        };

        connect(socket, &QLocalSocket::readyRead, this, onReadable);
        // Bytes that came with the close still count.
        connect(socket, &QLocalSocket::disconnected, this, [socket, onReadable, finish] {
            onReadable();
            finish(false);
            socket->deleteLater();
        });
        connect(deadline, &QTimer::timeout, this, [finish] { finish(false); });
        m_reading.emplace(id, [finish] { finish(false); });
        deadline->start(m_deadlineMs);
        if (socket->bytesAvailable() > 0)
            onReadable();
    }
}

} // namespace velodar
