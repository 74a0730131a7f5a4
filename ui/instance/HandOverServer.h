#pragma once
// The receiving end of the hand-over: a local socket server on a full path.
// Each connection carries one message (HandOverMessage.h). It is read as it
// comes, never with a waiting call, so a client that connects and says
// nothing costs one socket until its deadline and blocks nothing else. A
// complete, valid message gets a one-byte answer (kHandOverAck) and is
// reported; anything else is dropped without an answer.
//
// Lives on one thread with an event loop (the window thread).

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>
#include <map>

namespace velodar {

// The answer to a message that was taken; the sender reports delivery by it.
inline constexpr char kHandOverAck = 0x01;

class CHandOverServer : public QObject {
    Q_OBJECT
public:
    // A message must be complete this long after its connection came.
    static constexpr int kDefaultReadDeadlineMs = 2000;
    // Connections read at the same time. A new one past them drops the
    // oldest still being read (one that stalls, as a real sender's message
    // comes at once), so stalling connections never keep a start's link out.
    static constexpr int kMaxOpenConnections = 8;

    explicit CHandOverServer(QObject* parent = nullptr);

    // Listens at `socketPath`, an absolute path. A file left at that path by
    // an earlier run is removed first, so the caller must hold the instance
    // lock: only the lock's holder may take the path from another process.
    bool Listen(const QString& socketPath);
    bool IsListening() const { return m_server.isListening(); }
    QString ErrorText() const { return m_server.errorString(); }

    // Applies to connections that come from now on.
    void SetReadDeadline(int ms) { m_deadlineMs = ms; }
    // Connections being read now.
    int OpenConnections() const { return static_cast<int>(m_reading.size()); }

signals:
    // One valid message. Queued to the event loop, so a slot may open a
    // dialog without sitting inside the socket's own handling.
    void MessageReceived(quint32 dataNumber, QByteArray text);

private:
    void OnNewConnection();

    // Connections being read, the oldest first: the drop of each. Before
    // the server, so it outlives the connections the server's end closes.
    std::map<quint64, std::function<void()>> m_reading;
    quint64 m_nextConnection = 0;
    QLocalServer m_server;
    int m_deadlineMs = kDefaultReadDeadlineMs;
};

} // namespace velodar
