// The search reports on their way from an engine thread to the search page:
// posted, in the order the worker made them, each batch with the time it
// was taken; dropped while no page takes them.

#include "ui/main/UiBridge.h"
#include "support/qt/QuietUiReceiver.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <thread>
#include <vector>

using namespace velodar;

namespace {

// Writes each report to the page as one string, so a single vector comparison checks both which
// reports arrived and their order.
class RecordingReports : public ISearchReports {
public:
    void OnSearchClear() override { seen.push_back("clear"); }
    void OnSearchingMode(bool searching) override { seen.push_back(searching ? "searching" : "idle"); }
    void OnSearchProgress(int percent) override { seen.push_back("progress " + std::to_string(percent)); }
    void OnSearchResults(const std::vector<CSearchHit>& hits, const CSearchTime& at) override {
        // front() needs a non-empty batch; Worker always sends two hits, so this line shows the
        // count and the first name, here "results 2 a.avi".
        seen.push_back("results " + std::to_string(hits.size()) + " " + hits.front().name);
        arrived = at;
    }
    void OnSearchAutoSort(int choice) override { seen.push_back("sort " + std::to_string(choice)); }
    std::vector<std::string> seen;
    CSearchTime arrived{};
};

// Gives the bridge a receiver whose page can be swapped at any time; it stays null until a test
// sets it.
class Receiver : public QObject, public test::CQuietUiReceiver {
public:
    ISearchReports* SearchReports() override { return page; }
    ISearchReports* page = nullptr;
};

void Worker(IEventSink& sink) {
    sink.OnSearchClear();
    sink.OnSearchingMode(true);
    sink.OnSearchProgress(0);
    CSearchHit a, b;
    a.name = "a.avi";
    b.name = "b.avi";
    // The worker passes no time here; the time that reaches the page is added on the way.
    sink.OnSearchResults({a, b});
    sink.OnSearchProgress(100);
    sink.OnSearchingMode(false);
    sink.OnSearchAutoSort(3);
}

} // namespace

TEST(SearchBridge, ReportsReachThePageInTheirOrder) {
    CUiBridge bridge;
    Receiver receiver;
    RecordingReports page;
    receiver.page = &page;
    bridge.SetReceiver(&receiver, &receiver);
    // Read before the worker starts, so the batch's time falls at or after this clock value.
    std::timespec before{};
    std::timespec_get(&before, TIME_UTC);
    std::thread worker([&] { Worker(bridge); });
    worker.join();
    // The worker has already been joined, so every call has returned; an empty list shows the
    // reports were posted rather than run on the engine's thread.
    EXPECT_TRUE(page.seen.empty()) << "nothing is delivered on the engine's thread";
    QApplication::processEvents();
    EXPECT_EQ(page.seen, (std::vector<std::string>{"clear", "searching", "progress 0", "results 2 a.avi",
                                                   "progress 100", "idle", "sort 3"}));
    // The batch carries the moment the worker handed it over (UTC).
    std::tm tm{};
    gmtime_r(&before.tv_sec, &tm);
    // The year and month come from the clock read before the worker started.
    EXPECT_EQ(page.arrived[0], 1900 + tm.tm_year);
    EXPECT_EQ(page.arrived[1], tm.tm_mon + 1);
    EXPECT_LT(page.arrived[6], 61);
    EXPECT_LT(page.arrived[7], 1000);
}

TEST(SearchBridge, WithoutAPageTheReportsAreDropped) {
    CUiBridge bridge;
    Receiver receiver;
    bridge.SetReceiver(&receiver, &receiver);
    std::thread worker([&] { Worker(bridge); });
    worker.join();
    QApplication::processEvents();
    RecordingReports late;
    receiver.page = &late;
    // Nothing arrives even now that a page is set, so the reports were dropped during the first
    // event pass and not held back.
    QApplication::processEvents();
    EXPECT_TRUE(late.seen.empty());
}
