// The browse reports on their way from the session thread to the window:
// all of them, in the order they were made, in runs of bounded size, each
// run one event; a run ends with a report that opens a dialog, so what
// arrives while the dialog is open comes after it; with no window they are
// dropped and the queue still flows afterwards.

#include "ui/main/UiBridge.h"
#include "support/qt/QuietUiReceiver.h"

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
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

} // namespace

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
