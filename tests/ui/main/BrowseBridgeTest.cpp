// The browse reports on their way from the session thread to the window:
// all of them, in the order they were made, in runs of bounded size, each
// run one event; a run ends with a report that opens a dialog, so what
// arrives while the dialog is open comes after it; with no window they are
// dropped and the queue still flows afterwards. Every sink call arrives with
// its values in the members its kind names, and the others left empty.

#include "ui/main/UiBridge.h"
#include "support/qt/QuietUiReceiver.h"

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "support/qt/PumpEvents.h"

using namespace velodar;

namespace {

using test::Pump;

class RunReceiver : public QObject, public test::CQuietUiReceiver {
public:
    void OnEngineBrowseReports(const std::vector<CBrowseReport>& reports) override {
        runs.push_back(reports.size());
        for (std::size_t i = 0; i < reports.size(); ++i) {
            const CBrowseReport& r = reports[i];
            seen.push_back(r.kind == CBrowseReport::Summary ? "summary " + r.path : r.name);
            if (r.kind == CBrowseReport::Summary) {
                dialogLast = dialogLast && i + 1 == reports.size();
                if (onSummary)
                    onSummary();
            }
        }
    }
    std::vector<std::size_t> runs;
    std::vector<std::string> seen;
    bool dialogLast = true;
    std::function<void()> onSummary;
};

constexpr std::uint16_t kTime[8] = {2024, 1, 1, 1, 0, 0, 0, 0};

// What a listing sends: entries, a folder summary in the middle, more entries.
std::vector<std::string> Session(IEventSink& sink, int before, int after) {
    std::vector<std::string> made;
    for (int i = 0; i < before; ++i) {
        made.push_back("e" + std::to_string(i));
        sink.OnBrowseEntry(1, made.back(), static_cast<std::uint64_t>(i), 3, kTime);
    }
    sink.OnBrowseSummary(1, 2, 0, 10, "\\s\\x");
    made.push_back("summary \\s\\x");
    for (int i = 0; i < after; ++i) {
        made.push_back("f" + std::to_string(i));
        sink.OnBrowseEntry(1, made.back(), 1, 3, kTime);
    }
    return made;
}

// Every member of a report, so one that lands in the wrong place shows.
std::string Members(const CBrowseReport& r) {
    std::ostringstream out;
    out << "kind " << r.kind << " gen " << r.generation << " flag " << r.flag << " peer '" << r.peerId
        << "' text '" << r.text << "' name '" << r.name << "' path '" << r.path << "' local '"
        << r.localFolder << "' size " << r.size << " number " << r.number << " current " << r.current
        << " limit " << r.limit << " speed " << r.speed << " time";
    for (std::uint16_t t : r.time)
        out << ' ' << t;
    return out.str();
}

class KeepReceiver : public QObject, public test::CQuietUiReceiver {
public:
    void OnEngineBrowseReport(const CBrowseReport& report) override { seen.push_back(Members(report)); }
    std::vector<std::string> seen;
};

} // namespace

TEST(BrowseBridge, EveryCallArrivesWithItsValuesInTheMembersOfItsKind) {
    const std::string zeroTime = " time 0 0 0 0 0 0 0 0";
    const struct {
        std::function<void(IEventSink&)> call;
        std::string members;
    } cases[] = {
        {[](IEventSink& s) { s.OnBrowseConnectedLook(7, true); },
         "kind 0 gen 7 flag 1 peer '' text '' name '' path '' local '' size 0 number 0 current 0 limit 0 speed 0" +
             zeroTime},
        {[](IEventSink& s) { s.OnBrowseWelcome(7, "peer1", "hello"); },
         "kind 1 gen 7 flag 0 peer 'peer1' text 'hello' name '' path '' local '' size 0 number 0 current 0 limit 0 "
         "speed 0" + zeroTime},
        {[](IEventSink& s) { s.OnBrowseNoServer(8); },
         "kind 2 gen 8 flag 0 peer '' text '' name '' path '' local '' size 0 number 0 current 0 limit 0 speed 0" +
             zeroTime},
        {[](IEventSink& s) { s.OnBrowseServer(7, "peer2", 4000000000u); },
         "kind 3 gen 7 flag 0 peer 'peer2' text '' name '' path '' local '' size 0 number 4000000000 current 0 "
         "limit 0 speed 0" + zeroTime},
        {[](IEventSink& s) { s.OnBrowsePath(7, true, "\\a\\b"); },
         "kind 4 gen 7 flag 1 peer '' text '' name '' path '\\a\\b' local '' size 0 number 0 current 0 limit 0 "
         "speed 0" + zeroTime},
        {[](IEventSink& s) { s.OnBrowseShareFolder(7, "share", "about it", 5); },
         "kind 5 gen 7 flag 0 peer '' text 'about it' name 'share' path '' local '' size 0 number 5 current 0 "
         "limit 0 speed 0" + zeroTime},
        {[](IEventSink& s) {
             const std::uint16_t time[8] = {2024, 2, 3, 4, 5, 6, 7, 8};
             s.OnBrowseEntry(7, "file.txt", 10737418240ull, 3, time);
         },
         "kind 6 gen 7 flag 0 peer '' text '' name 'file.txt' path '' local '' size 10737418240 number 3 current 0 "
         "limit 0 speed 0 time 2024 2 3 4 5 6 7 8"},
        {[](IEventSink& s) { s.OnBrowseUploadCounters(7, 2, 5, 300); },
         "kind 7 gen 7 flag 0 peer '' text '' name '' path '' local '' size 0 number 0 current 2 limit 5 speed 300" +
             zeroTime},
        {[](IEventSink& s) { s.OnBrowseSummary(7, 11, 3, 5000000000ull, "\\x"); },
         "kind 8 gen 7 flag 0 peer '' text '' name '' path '\\x' local '' size 5000000000 number 0 current 11 "
         "limit 3 speed 0" + zeroTime},
        {[](IEventSink& s) { s.OnBrowseFolderFile(7, 42, "/home/u/down", "\\x\\y.txt"); },
         "kind 9 gen 7 flag 0 peer '' text '' name '' path '\\x\\y.txt' local '/home/u/down' size 42 number 0 "
         "current 0 limit 0 speed 0" + zeroTime},
        {[](IEventSink& s) { s.OnBrowseSummaryRefused(7, -3, "\\z"); },
         "kind 10 gen 7 flag 0 peer '' text '' name '' path '\\z' local '' size 0 number -3 current 0 limit 0 "
         "speed 0" + zeroTime},
    };
    for (const auto& c : cases) {
        CUiBridge bridge;
        KeepReceiver receiver;
        bridge.SetReceiver(&receiver, &receiver);
        std::thread([&] { c.call(bridge); }).join();
        ASSERT_TRUE(Pump([&] { return !receiver.seen.empty(); })) << c.members;
        EXPECT_EQ(receiver.seen, std::vector<std::string>{c.members});
    }
}

TEST(BrowseBridge, ReportsArriveInOrderInBoundedRunsEndingAtADialog) {
    CUiBridge bridge;
    RunReceiver receiver;
    bridge.SetReceiver(&receiver, &receiver);
    std::vector<std::string> made;
    std::thread([&] { made = Session(bridge, 2500, 30); }).join();
    EXPECT_TRUE(receiver.seen.empty()) << "nothing is delivered on the session's thread";
    ASSERT_TRUE(Pump([&] { return receiver.seen.size() >= made.size(); }));
    EXPECT_EQ(receiver.seen, made);
    EXPECT_TRUE(receiver.dialogLast);
    for (std::size_t run : receiver.runs)
        EXPECT_LE(run, CUiBridge::kMaxBrowseRun);
    // 2,531 reports in a handful of events: three runs up to the summary, one after.
    EXPECT_EQ(receiver.runs, (std::vector<std::size_t>{1000, 1000, 501, 30}));
}

TEST(BrowseBridge, ReportsMadeWhileADialogIsOpenComeAfterIt) {
    CUiBridge bridge;
    RunReceiver receiver;
    bridge.SetReceiver(&receiver, &receiver);
    std::vector<std::string> made;
    // The summary's dialog runs its own loop while more reports come in.
    receiver.onSummary = [&] {
        std::thread([&] {
            for (int i = 0; i < 5; ++i)
                bridge.OnBrowseEntry(1, "late" + std::to_string(i), 1, 3, kTime);
        }).join();
        // 10 entries, the summary, the 20 entries after it, the 5 late ones.
        Pump([&] { return receiver.seen.size() >= 36; });
    };
    std::thread([&] { made = Session(bridge, 10, 20); }).join();
    for (int i = 0; i < 5; ++i)
        made.push_back("late" + std::to_string(i));
    ASSERT_TRUE(Pump([&] { return receiver.seen.size() >= made.size(); }));
    EXPECT_EQ(receiver.seen, made);
}

TEST(BrowseBridge, WithoutAWindowReportsAreDroppedAndLaterOnesStillCome) {
    CUiBridge bridge;
    RunReceiver receiver;
    bridge.SetReceiver(nullptr, nullptr);
    std::thread([&] { Session(bridge, 5, 5); }).join();
    // Both runs (up to the summary, then the rest) reach no one.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    bridge.SetReceiver(&receiver, &receiver);
    std::thread([&] { bridge.OnBrowseEntry(2, "after", 1, 3, kTime); }).join();
    ASSERT_TRUE(Pump([&] { return !receiver.seen.empty(); }));
    EXPECT_EQ(receiver.seen, (std::vector<std::string>{"after"}));
}
