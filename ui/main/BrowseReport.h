#pragma once
// The browse session's reports as the window thread receives them: one
// value per sink call, with the generation of the session it came from, so
// the receiver can drop the reports of a session that has already ended.
// The main window hands them to the page that shows the browsed server.

#include <cstdint>
#include <string>
#include <vector>

namespace velodar {

struct CBrowseReport {
    enum EKind {
        ConnectedLook, // flag: connected
        Welcome,       // peerId, text
        NoServer,
        Server,        // peerId, number (account value)
        Path,          // flag: root view; path
        ShareFolder,   // name, text (description), number (right bits)
        Entry,         // name, size, number (type 1 folder, 3 file), time
        UploadCounters, // current, limit, speed
        Summary,       // current (files), limit (folders), size (bytes), path
        FolderFile,    // size, localFolder, path
        SummaryRefused, // number (the peer's status), path
    };

    // Every member has its own initializer, so a report is written with the
    // members its kind uses alone: {.kind = Path, .generation = g, .path = p}.
    EKind kind = NoServer;
    std::uint32_t generation = 0;
    bool flag = false;
    std::string peerId{};
    std::string text{};
    std::string name{};
    std::string path{};
    std::string localFolder{};
    std::uint64_t size = 0;
    std::int64_t number = 0;
    std::uint32_t current = 0;
    std::uint32_t limit = 0;
    std::uint32_t speed = 0;
    std::uint16_t time[8] = {};
};

// What receives the browse reports and hears of each browse the window
// starts (window thread only).
class IBrowseReceiver {
public:
    virtual ~IBrowseReceiver() = default;
    virtual void OnBrowseReport(const CBrowseReport& report) = 0;
    // A run of reports in the order they were made.
    virtual void OnBrowseReports(const std::vector<CBrowseReport>& reports) {
        for (const CBrowseReport& report : reports)
            OnBrowseReport(report);
    }
    // The window asked the core for a browse of this server (address and
    // port in network order); the session's reports follow.
    virtual void OnBrowseStarting(std::uint32_t address, std::uint16_t port, const std::string& userId) = 0;
};

} // namespace velodar
