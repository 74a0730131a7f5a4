// Whole starts of a program that uses the single instance the way `velodar`
// does: copies of this test program, each in its own process, sharing one
// private XDG_RUNTIME_DIR per test.

#include "ui/instance/InstancePlace.h"
#include "ui/instance/InstanceTestEnv.h"
#include "ui/instance/SingleInstance.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace velodar {
namespace {

using test::Child;
using test::PumpUntil;
using test::RuntimeDir;
using test::ScopedRuntimeDir;

// Builds the exact line the first copy prints for a received hand-over: "link", the number, a
// space and the text in hex. Hex lets any bytes compare exactly, including spaces and non-UTF-8
// bytes, and its digits can never contain "first" or "second". For example, n = 0 and "ab" give
// "link 0 6162"; an empty text gives "link 2 ", ending in a space.
QByteArray LinkLine(quint32 n, const QByteArray& text) {
    return "link " + QByteArray::number(n) + " " + text.toHex();
}

TEST(SingleInstanceProcess, ASecondStartHandsOverTheExactTextAndEnds) {
    RuntimeDir dir;
    Child first(dir, "vel://|own|start|/");
    // The output gathered so far is printed on failure, so a first copy that never listens shows
    // why.
    ASSERT_TRUE(first.WaitForLine("first listening")) << first.Output().constData();

    const QByteArray korean = "vel://|server|\xEC\x82\xAC\xEC\x9A\xA9\xEC\x9E\x90|/\xEB\xAC\xB8\xEC\x84\x9C/";
    const struct {
        QByteArray text;
        quint32 number;
    } cases[] = {
        {"vel://|server|user1|/", 0},
        {korean, 0},
        {"VEL://|Server|User 1|/a b/", 0},
        {"/home/u/Downloads/song.mp3", 1},
        {"", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.constData());
        Child second(dir, c.text);
        ASSERT_TRUE(second.WaitForExit());
        EXPECT_FALSE(second.Crashed());
        EXPECT_EQ(second.ExitCode(), 1);
        EXPECT_EQ(second.Count("second delivered"), 1) << second.Output().constData();
        // A count of 0 shows this start never printed a "first" line, not even for a moment.
        EXPECT_EQ(second.Count("first"), 0);
        EXPECT_TRUE(first.WaitForLine(LinkLine(c.number, c.text)));
    }
    // Five cases must give five link lines: none lost and none repeated.
    EXPECT_EQ(first.Count("link "), 5);

    // After Close the first copy must end normally with code 0, unlike the SIGKILL test below.
    first.Close();
    ASSERT_TRUE(first.WaitForExit());
    EXPECT_EQ(first.ExitCode(), 0);
}

TEST(SingleInstanceProcess, ATextThatCannotPassIsNotDeliveredAndTheSecondStillEnds) {
    RuntimeDir dir;
    Child first(dir, {});
    ASSERT_TRUE(first.WaitForLine("first listening"));
    // The bytes after the scheme make this start report "second undelivered", yet it still ends
    // with code 1 instead of becoming first.
    Child second(dir, QByteArray("vel://\xFF\xFE"));
    ASSERT_TRUE(second.WaitForExit());
    EXPECT_EQ(second.ExitCode(), 1);
    EXPECT_EQ(second.Count("second undelivered"), 1);
    // Three ticks give the first copy time to print a link if one had arrived, so the zero count
    // that follows means something.
    PumpUntil([&] { return first.Count("tick") >= 3; });
    EXPECT_EQ(first.Count("link "), 0);
}

// A text over the hand-over's bound is not carried, but the copy that runs
// learns that a start came: a link as the too-long marker (number 2, no
// text), anything else as an empty text.
TEST(SingleInstanceProcess, ATextOverTheBoundHandsOverOnlyThatItCame) {
    RuntimeDir dir;
    Child first(dir, {});
    ASSERT_TRUE(first.WaitForLine("first listening"));
    const struct {
        QByteArray text;
        quint32 number;
    } cases[] = {
        {"vel://|file|bob|\\s|" + QByteArray(9000, 'a') + "|1|/", 2},
        {"VEL://" + QByteArray(8186, 'b'), 2}, // one byte over
        {QByteArray(9000, 'a'), 1},
    };
    int delivered = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        Child second(dir, c.text);
        ASSERT_TRUE(second.WaitForExit());
        EXPECT_EQ(second.ExitCode(), 1);
        EXPECT_EQ(second.Count("second delivered"), 1) << second.Output().constData();
        ++delivered;
        EXPECT_TRUE(first.WaitForLine(LinkLine(c.number, {})));
        // The running count checks that each start added exactly one line.
        EXPECT_EQ(first.Count("link "), delivered);
    }
    // The longest link that fits still goes whole.
    const QByteArray longest = "vel://" + QByteArray(8185, 'c');
    Child last(dir, longest);
    ASSERT_TRUE(last.WaitForExit());
    EXPECT_TRUE(first.WaitForLine(LinkLine(0, longest)));
}

TEST(SingleInstanceProcess, AHandOverDuringTheFirstCopysStartUpWaitsForItsEventLoop) {
    RuntimeDir dir;
    // The first copy here prints "busy done" after its start-up work, and the hand-over arrives
    // while that work may still run.
    Child first(dir, QByteArray(), 0, 1500);
    ASSERT_TRUE(first.WaitForLine("first listening"));
    Child second(dir, "vel://|early|user|/");
    ASSERT_TRUE(second.WaitForExit());
    EXPECT_EQ(second.Count("second delivered"), 1) << second.Output().constData();
    ASSERT_TRUE(first.WaitForLine(LinkLine(0, "vel://|early|user|/")));
    // Reported from the event loop, so only after the start-up work.
    const QByteArray out = first.Output();
    EXPECT_LT(out.indexOf("busy done"), out.indexOf("link 0 "));
    // indexOf returns -1 when a line is missing, and -1 is below any index, so this check keeps
    // the ordering check above from passing without a "busy done" line.
    EXPECT_GE(out.indexOf("busy done"), 0);
}

TEST(SingleInstanceProcess, AfterSigkillOfTheFirstTheNextStartIsFirst) {
    RuntimeDir dir;
    // Held by pointer so that the killed child can be destroyed before the next start runs.
    auto first = std::make_unique<Child>(dir, QByteArray());
    ASSERT_TRUE(first->WaitForLine("first listening"));
    {
        Child second(dir, "vel://before");
        ASSERT_TRUE(second.WaitForExit());
        EXPECT_EQ(second.Count("second delivered"), 1);
    }
    first->Kill();
    ASSERT_TRUE(first->WaitForExit());
    EXPECT_TRUE(first->Crashed());
    first.reset();
    struct stat st {};
    // The socket file outlives a SIGKILL, so the next start must become first over a stale file
    // rather than in a clean folder.
    EXPECT_EQ(lstat(dir.SocketPath().c_str(), &st), 0) << "a killed copy leaves its socket file";

    Child next(dir, QByteArray());
    ASSERT_TRUE(next.WaitForLine("first listening")) << next.Output().constData();
    Child third(dir, "vel://after");
    ASSERT_TRUE(third.WaitForExit());
    EXPECT_EQ(third.ExitCode(), 1);
    EXPECT_EQ(third.Count("second delivered"), 1);
    EXPECT_TRUE(next.WaitForLine(LinkLine(0, "vel://after")));
    EXPECT_EQ(next.Count("link "), 1);
}

TEST(SingleInstanceProcess, FiveStartsAtOnceGiveOneFirstCopy) {
    RuntimeDir dir;
    std::vector<std::unique_ptr<Child>> starts;
    for (int i = 0; i < 5; ++i)
        starts.push_back(std::make_unique<Child>(dir, "vel://|s|user" + QByteArray::number(i) + "|/"));
    for (auto& c : starts)
        ASSERT_TRUE(c->Started());
    // Each start prints one deciding line ("first listening" or "second ..."), so a sum of 5 means
    // every start has chosen its role. The bound is 30 s.
    ASSERT_TRUE(PumpUntil([&] {
        int decided = 0;
        for (auto& c : starts)
            decided += c->Count("first") + c->Count("second");
        return decided == 5;
    }, 30000));

    Child* first = nullptr;
    int firsts = 0;
    for (auto& c : starts) {
        if (c->Count("first listening") == 1) {
            ++firsts;
            first = c.get();
        }
    }
    // Exactly one of the five races to the first role; any other count fails here.
    ASSERT_EQ(firsts, 1);
    for (int i = 0; i < 5; ++i) {
        Child* c = starts[static_cast<size_t>(i)].get();
        if (c == first)
            continue;
        SCOPED_TRACE(i);
        ASSERT_TRUE(c->WaitForExit());
        EXPECT_EQ(c->ExitCode(), 1);
        EXPECT_EQ(c->Count("second delivered"), 1) << c->Output().constData();
        EXPECT_TRUE(first->WaitForLine(LinkLine(0, "vel://|s|user" + QByteArray::number(i) + "|/")));
    }
    EXPECT_EQ(first->Count("link "), 4);
    // The first copy still runs after taking the four hand-overs.
    EXPECT_EQ(first->Process().state(), QProcess::Running);
}

TEST(SingleInstanceProcess, ASilentClientIsDroppedWhileTheTickKeepsRunning) {
    RuntimeDir dir;
    Child first(dir, QByteArray(), 1000);
    ASSERT_TRUE(first.WaitForLine("first listening"));

    const std::string path = dir.SocketPath();
    // A raw client connects and never sends anything, to check that a silent peer cannot hold the
    // first copy.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // addr is value-initialized, so the bytes after the copied path are zero and end it.
    std::memcpy(addr.sun_path, path.data(), path.size());
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    // The tick count at connect lets the test show later that ticks went on while the client
    // stayed silent.
    const int ticksAtConnect = first.Count("tick");

    // The first copy closes the connection; we wait on it while its output
    // keeps coming in.
    bool closed = false;
    char byte = 0;
    ssize_t got = -1;
    ASSERT_TRUE(PumpUntil([&] {
        pollfd p {fd, POLLIN, 0};
        // poll with a 0 timeout never blocks, so PumpUntil keeps reading the child's output
        // between checks. Readable means either data or end-of-file.
        if (::poll(&p, 1, 0) > 0) {
            // recv returns 0 on an orderly close and 1 if the first copy sent a byte back, which
            // the check below tells apart.
            got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
            closed = true;
        }
        return closed;
    }, 20000));
    ::close(fd);
    EXPECT_EQ(got, 0) << "closed without an answer";
    // More than two ticks after the connect show that the event loop kept running.
    EXPECT_TRUE(PumpUntil([&] { return first.Count("tick") > ticksAtConnect + 2; }));
    EXPECT_EQ(first.Count("link "), 0);

    // After dropping the silent client, the first copy still takes hand-overs.
    Child second(dir, "vel://still");
    ASSERT_TRUE(second.WaitForExit());
    EXPECT_EQ(second.Count("second delivered"), 1);
    EXPECT_TRUE(first.WaitForLine(LinkLine(0, "vel://still")));
}

TEST(SingleInstanceProcess, ACopyOfAnotherSessionFolderOnTheSameProgramFolderHandsOverAndEnds) {
    RuntimeDir dir, otherSession;
    Child first(dir, "");
    ASSERT_TRUE(first.WaitForLine("first listening")) << first.Output().constData();
    // Another $XDG_RUNTIME_DIR, the same program folder: refused as any
    // second copy is, its link reaching the copy that runs.
    Child second(otherSession, "vel://|server|user1|/", 0, 0, dir.Path());
    ASSERT_TRUE(second.WaitForExit());
    EXPECT_EQ(second.ExitCode(), 1);
    EXPECT_EQ(second.Count("first"), 0) << second.Output().constData();
    EXPECT_EQ(second.Count("second delivered"), 1) << second.Output().constData();
    EXPECT_TRUE(first.WaitForLine(LinkLine(0, "vel://|server|user1|/")));
    // Another program folder with that other session folder is a first copy
    // of its own.
    RuntimeDir otherFolder;
    // With its own program folder the same session folder gives a second first copy, while the one
    // in dir still runs.
    Child third(otherSession, "", 0, 0, otherFolder.Path());
    EXPECT_TRUE(third.WaitForLine("first listening")) << third.Output().constData();
}

// In one process: the guard, what the second holder sees, and that the lock
// and the socket go with the object.
TEST(SingleInstance, OneFirstPerFolderAndFreedWithTheObject) {
    // In-process checks: a and b share one process and one runtime folder.
    ScopedRuntimeDir scope;
    {
        CSingleInstance a, b;
        EXPECT_TRUE(a.AcquireFirst());
        EXPECT_TRUE(a.IsListening());
        EXPECT_TRUE(a.Problem().isEmpty()) << a.Problem().toStdString();
        // Repeated calls on the holder keep returning true; on b they keep returning false.
        EXPECT_TRUE(a.AcquireFirst());
        EXPECT_FALSE(b.AcquireFirst());
        EXPECT_FALSE(b.AcquireFirst());
        EXPECT_FALSE(b.IsListening());
        struct stat st {};
        ASSERT_EQ(lstat(scope.Dir().SocketPath().c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
    }
    // a and b are destroyed at the closing brace, so a new object can take the first role.
    CSingleInstance c;
    EXPECT_TRUE(c.AcquireFirst());
    EXPECT_TRUE(c.IsListening());
}

TEST(SingleInstance, HandOverWithNobodyListeningGivesUpAtItsBound) {
    ScopedRuntimeDir scope;
    // Both calls return false within their 300 bound when nobody listens. The second passes an
    // explicit length of 3 so the text keeps its NUL byte.
    EXPECT_FALSE(CSingleInstance::HandOver("vel://nobody", 300));
    EXPECT_FALSE(CSingleInstance::HandOver(QByteArray("a\0b", 3), 300));
}

} // namespace
} // namespace velodar
