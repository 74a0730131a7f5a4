#pragma once
// One copy of the program per user, and the hand-over of a second start's
// argument (a vel:// link or a file name) to the copy that runs.
//
// main() does, before anything else of weight:
//
//   CSingleInstance instance;
//   if (!instance.AcquireFirst()) {
//       CSingleInstance::HandOver(argument, 10000);
//       return 1; // a second copy ends with 1 whatever the hand-over did
//   }
//   connect(&instance, &CSingleInstance::LinkHandedOver, ...);
//
// The first copy holds a kernel lock for its whole life (InstanceLock.h) and
// listens from AcquireFirst on (HandOverServer.h), so a link handed over
// while the program still starts is queued in the socket until the event
// loop runs and then reported; keeping it until the main window exists is
// the caller's part. Both files live in the user's private folder
// (InstancePlace.h). A second lock in the program folder keeps a second
// copy off the same folder even when it sees another private folder; it
// hands over to the socket the first copy recorded there.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

namespace velodar {

class CInstanceLock;
class CHandOverServer;

class CSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit CSingleInstance(QObject* parent = nullptr);
    ~CSingleInstance() override; // releases the lock and stops listening

    // True when this process is the first copy: it holds the lock and, in
    // the normal case, now listens for hand-overs. False when another copy
    // holds the lock. When no private folder can be found or the lock cannot
    // be taken at all, the program still runs, as the first copy without the
    // guard (true, IsListening() false, Problem() says why). Call once, on
    // the thread that runs the event loop; needs a QCoreApplication.
    bool AcquireFirst();

    bool IsListening() const;
    // Why the guard or the listener is missing, or why a later choice of
    // folder was made; empty when everything went the normal way.
    QString Problem() const { return m_problem; }

    // Reads of a connection end this long after it came (default 2000 ms).
    void SetReadDeadline(int ms);

    // The second copy's part: sends `argument` (may be empty: the first copy
    // then only learns that someone started the program again) as one
    // message to the copy that holds the lock. Tries to connect until the
    // first copy listens or `timeoutMs` has passed, then waits for its answer
    // within the same time. A text over 8191 bytes goes as the too-long
    // marker (a link) or as an empty text (anything else) instead. True when
    // the first copy took the message; false when it could not be sent (not
    // UTF-8, a zero byte), nobody listened in time, or it was refused. Blocks the calling
    // thread; needs no Qt event loop, so it may run before the application
    // object exists.
    static bool HandOver(const QByteArray& argument, int timeoutMs);

signals:
    // A second start handed over `text` (a byte string, without terminator).
    // dataNumber is 0 for a vel:// link, 1 for anything else and 2 (with an
    // empty text) for a link too long to hand over; either way someone
    // started the program again. Delivered from the event loop.
    void LinkHandedOver(quint32 dataNumber, QByteArray text);

private:
    std::unique_ptr<CInstanceLock> m_lock;
    std::unique_ptr<CInstanceLock> m_folderLock; // the program folder's
    CHandOverServer* m_server = nullptr; // child of this
    QString m_problem;
    bool m_first = false;
    int m_readDeadlineMs;
};

} // namespace velodar
