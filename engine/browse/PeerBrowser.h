#pragma once
// Browsing another user's file server for the server-explorer page: hello
// of type 1, the welcome text, the listings along the start path, then any
// listing, status, folder summary and recursive folder listing the page asks
// for. Every answer goes to the page through the event sink, as values. The
// session ends by itself after more than g_Timing.browseIdleSec seconds
// without listing activity (status answers do not count).
//
// Everything the peer sends is checked before it is used: a record that is
// shorter than its fields or otherwise malformed ends the session; a name
// or path that the peer-name rule refuses (SplitPeerName in VirtualPath.h:
// climbing out, absolute, a drive, a control character, not CP949, too
// long), or a text over the page's buffer, is dropped, the session goes on.
//
// Threads: SetOwnUserId, SetStartPath and the Request* calls from any thread
// (the requests only queue a packet; they never block). The handlers run on
// the session thread (see CBrowseSocket).

#include "engine/browse/BrowseSocket.h"
#include "engine/peer/PeerMessages.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velodar {

class CPeerBrowser : public CBrowseSocket {
public:
    // The longest start path taken, and the welcome text that is shown.
    static constexpr std::size_t kMaxStartPath = 1000;
    static constexpr std::size_t kMaxWelcome = 2000;
    // The page's buffers: a listing path, a shared folder's description and
    // an entry name hold at most these many wire bytes; a folder-file record
    // at most this many bytes in all.
    static constexpr std::size_t kMaxListedPath = 259;
    static constexpr std::size_t kMaxShareName = 260;
    static constexpr std::size_t kMaxShareDescription = 50;
    static constexpr std::size_t kMaxEntryName = 259;
    static constexpr std::size_t kMaxFolderFileRecord = 532;

    CPeerBrowser() = default;
    ~CPeerBrowser() override;

    // This user's ID (the first 20 wire bytes), sent in every hello.
    void SetOwnUserId(const std::string& userId);
    // Where the next session starts ("\" the root, "\Music\2005" a folder);
    // the explorer sets it right before Start.
    void SetStartPath(const std::string& path);

    // Each queues one request and returns the send ring's result: >= 0
    // queued, < 0 no room (nothing sent). A text with no CP949 form or over
    // its limit (260 wire bytes each) is never sent: -1.
    // RequestList counts as activity; before the hello was accepted it
    // returns 0 and sends nothing.
    int RequestList(std::string_view path);
    int RequestFolderSummary(std::string_view path);
    int RequestServerStatus();
    int RequestFileList(std::string_view remoteFolder, std::string_view targetName);

    bool HelloAccepted() const { return m_helloAccepted.load() != 0; }
    // The generation of the session started last: 0 before the first Start,
    // one more at each Start. Every browse report carries the generation of
    // its own session. Any thread.
    std::uint32_t Generation() const { return m_generation.load(); }
    std::string WelcomeText() const;

    // The listing requests that reach a start path: "\" first, then every
    // prefix up to a backslash, then the whole path (nothing more for "\").
    // Empty when the path does not begin with "\".
    static std::vector<std::string> StartPathRequests(std::string_view startPath);

protected:
    void OnSessionStarting() override;
    int OnPacket() override;
    int CheckIdle() override;
    void OnClose(int reason) override;
    void OnConnect(int ok) override;
    void OnStart() override;
    void OnStop() override;

private:
    void Touch();
    int Queue(const std::optional<CPeerMessage>& message);
    void SendHello();
    int OnHelloAnswer(const std::uint8_t* payload, std::size_t size);
    int OnListHeader(const std::uint8_t* payload, std::size_t size);
    int OnSharedFolder(const std::uint8_t* payload, std::size_t size);
    int OnFolderEntry(const std::uint8_t* payload, std::size_t size);
    int OnServerStatus(const std::uint8_t* payload, std::size_t size);
    int OnFolderSummary(const std::uint8_t* payload, std::size_t size);
    int OnFolderFile(const std::uint8_t* payload, std::size_t size);

    mutable std::mutex m_textLock; // guards m_ownUserId, m_startPath, m_welcome
    std::string m_ownUserId;
    std::string m_startPath;
    std::string m_welcome;

    std::atomic<std::uint32_t> m_generation{0};
    // The generation of the running session: written by Start before the
    // session thread begins, read only by that thread.
    std::uint32_t m_sessionGeneration = 0;
    std::atomic<int> m_helloAccepted{0};
    // Steady-clock milliseconds of the last listing activity.
    std::atomic<std::int64_t> m_lastActivityMs{0};
    // Session thread only: the last listing header announced the root, and
    // it could be shown (the records after a dropped header are dropped too).
    bool m_rootView = false;
    bool m_listingShown = false;
};

} // namespace velodar
