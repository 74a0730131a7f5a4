#include "ui/instance/SingleInstance.h"

#include "ui/instance/HandOverMessage.h"
#include "ui/instance/HandOverServer.h"
#include "ui/instance/InstanceLock.h"
#include "ui/instance/InstancePlace.h"
#include "platform/os/ProgramFolder.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace velodar {

namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A descriptor closed on every way out.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Connects without blocking on a full backlog. 1 connected, 0 try again
// (nobody listens yet, or the backlog is full), -1 give up.
int TryConnect(Fd& s, const std::string& path) {
    s.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s.fd < 0)
        return -1;
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path))
        return -1;
    std::memcpy(addr.sun_path, path.data(), path.size());
    if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0)
        return 1;
    const int err = errno;
    ::close(s.fd);
    s.fd = -1;
    return (err == ENOENT || err == ECONNREFUSED || err == EAGAIN || err == EINTR) ? 0 : -1;
}

bool WaitFor(int fd, short events, Clock::time_point end) {
    for (;;) {
        pollfd p {fd, events, 0};
        const int rc = ::poll(&p, 1, RemainingMs(end));
        if (rc > 0)
            return true;
        if (rc == 0 || errno != EINTR)
            return false;
    }
}

// Waits until something is created or moved into the folder (the first
// copy's socket appearing) or `ms` pass. Without a watch it waits the time
// on nothing, which the caller's bound keeps short.
void WaitForFolderChange(int watchFd, int ms) {
    pollfd p {watchFd, POLLIN, 0};
    if (::poll(watchFd >= 0 ? &p : nullptr, watchFd >= 0 ? 1 : 0, ms) > 0) {
        char events[4096];
        while (::read(watchFd, events, sizeof events) > 0) {
        }
    }
}

// The socket that the copy holding the program folder's lock recorded, when
// it is one of ours in a private folder; empty otherwise.
std::string RecordedSocket() {
    std::string path = CInstanceLock::HolderRecord(ProgramFolderLockPath(GetProgramFolder()));
    const std::string tail = std::string(kInstanceName) + ".sock";
    const size_t slash = path.rfind('/');
    if (path.empty() || path[0] != '/' || slash == std::string::npos || path.compare(slash + 1, std::string::npos, tail) != 0 ||
        !IsPrivateFolder(path.substr(0, slash)))
        return {};
    return path;
}

} // namespace

CSingleInstance::CSingleInstance(QObject* parent)
    : QObject(parent), m_readDeadlineMs(CHandOverServer::kDefaultReadDeadlineMs) {}

CSingleInstance::~CSingleInstance() {
    // The server removes its socket file when it closes. That has to happen
    // while the lock is still held: a copy that takes the lock next listens
    // at the same path, and its file must not go with ours.
    delete m_server;
    m_server = nullptr;
}

bool CSingleInstance::AcquireFirst() {
    if (m_lock)
        return m_first;
    const InstancePlace place = FindInstancePlace();
    m_problem = QString::fromStdString(place.problem);
    m_lock = std::make_unique<CInstanceLock>();
    m_first = true;
    if (place.folder.empty())
        return true; // no guard, but the program still runs

    switch (m_lock->Acquire(place.lockPath)) {
    case CInstanceLock::Result::HeldElsewhere:
        m_first = false;
        return false;
    case CInstanceLock::Result::Failed:
        m_problem = QString::fromStdString(m_lock->Error());
        return true;
    case CInstanceLock::Result::Acquired:
        break;
    }

    // The program folder's own lock: a copy started with another session
    // folder meets this one here.
    m_folderLock = std::make_unique<CInstanceLock>();
    switch (m_folderLock->Acquire(ProgramFolderLockPath(GetProgramFolder()))) {
    case CInstanceLock::Result::HeldElsewhere:
        m_first = false;
        return false;
    case CInstanceLock::Result::Failed:
        if (!m_problem.isEmpty())
            m_problem += QStringLiteral("; ");
        m_problem += QString::fromStdString(m_folderLock->Error());
        break;
    case CInstanceLock::Result::Acquired:
        break;
    }

    m_server = new CHandOverServer(this);
    m_server->SetReadDeadline(m_readDeadlineMs);
    connect(m_server, &CHandOverServer::MessageReceived, this, &CSingleInstance::LinkHandedOver);
    const QString path = QFile::decodeName(QByteArray::fromStdString(place.socketPath));
    if (!m_server->Listen(path)) {
        if (!m_problem.isEmpty())
            m_problem += QStringLiteral("; ");
        m_problem += QStringLiteral("cannot listen at %1: %2").arg(path, m_server->ErrorText());
    } else {
        m_folderLock->Record(place.socketPath);
    }
    return true;
}

bool CSingleInstance::IsListening() const {
    return m_server && m_server->IsListening();
}

void CSingleInstance::SetReadDeadline(int ms) {
    m_readDeadlineMs = ms;
    if (m_server)
        m_server->SetReadDeadline(ms);
}

bool CSingleInstance::HandOver(const QByteArray& argument, int timeoutMs) {
    // A link over the cap is not dropped in silence: the copy that runs
    // learns that one came, and says so.
    QByteArray message = EncodeHandOver(argument);
    if (message.isEmpty())
        message = EncodeTooLongHandOver(argument);
    if (message.isEmpty())
        return false;
    const InstancePlace place = FindInstancePlace();
    // The copy that runs on this program folder says where it listens; a
    // copy of another session folder listens elsewhere than ours would.
    auto target = [&place] {
        std::string recorded = RecordedSocket();
        return recorded.empty() ? place.socketPath : recorded;
    };
    if (place.folder.empty() && target().empty())
        return false;
    const auto end = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));

    // The first copy may hold the lock and not listen yet (it has just
    // started, or removes the socket a crashed run left): try again when its
    // socket appears in the folder. A socket that exists but does not listen
    // yet (between its bind and its listen) brings no second event, so the
    // wait between tries stays short.
    Fd watch;
    watch.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch.fd >= 0 && (place.folder.empty() ||
                          ::inotify_add_watch(watch.fd, place.folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0)) {
        ::close(watch.fd);
        watch.fd = -1;
    }
    Fd s;
    for (;;) {
        const std::string path = target();
        const int rc = path.empty() ? 0 : TryConnect(s, path);
        if (rc > 0)
            break;
        if (rc < 0 || RemainingMs(end) == 0)
            return false;
        WaitForFolderChange(watch.fd, std::min(20, RemainingMs(end)));
    }

    qsizetype sent = 0;
    while (sent < message.size()) {
        const ssize_t n = ::send(s.fd, message.constData() + sent,
                                 static_cast<size_t>(message.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(s.fd, POLLOUT, end))
            continue;
        return false;
    }

    for (;;) {
        char answer = 0;
        const ssize_t n = ::recv(s.fd, &answer, 1, 0);
        if (n == 1)
            return answer == kHandOverAck;
        if (n == 0)
            return false; // closed without taking it
        if (errno == EINTR)
            continue;
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !WaitFor(s.fd, POLLIN, end))
            return false;
    }
}

} // namespace velodar
