/*
 * Turns command text into calls on the core's browser, the global transfer manager, the search
 * robot and the link opener, and each command returns one "ok" or "error" line. Arguments are
 * split on spaces by SplitWord, so only the last argument can contain spaces. A folder download is
 * a small state machine. GetFolder asks for a summary (Summary). OnSummary then requests the file
 * list and a status answer (Listing), and OnFolderFile collects the files. The listing ends when
 * it is full, when upload counters arrive, or when the browse ends, and QueueFolder then hands the
 * files to the transfer manager. Search hits arrive through the sink hooks and are kept until the
 * next search or clear.
 */
#include "node/NodePeers.h"

#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

#include "engine/core/Globals.h"
#include "engine/search/SearchClient.h"
#include "engine/search/SearchRobot.h"
#include "engine/serverlist/ServerList.h"
#include "engine/serverlist/ServerListCopy.h"
#include "node/NodeOutput.h"

namespace velodar::node {
namespace {

// Puts the first word in *word and returns the rest with its leading spaces cut. Only ' '
// separates words. For example, "  bob  a b" gives "bob" and "a b", and empty or all-space text
// gives an empty word and an empty rest.
std::string SplitWord(const std::string& text, std::string* word) {
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) {
        word->clear();
        return {};
    }
    const size_t end = text.find(' ', start);
    *word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (end == std::string::npos)
        return {};
    const size_t rest = text.find_first_not_of(' ', end);
    return rest == std::string::npos ? std::string() : text.substr(rest);
}

// Digits only, no sign, at most 18 of them. The largest value, 999999999999999999, fits in int64,
// so strtoll cannot overflow and negative values never parse.
bool ParseSize(const std::string& text, std::int64_t* out) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *out = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

std::string Result(bool ok, const std::string& what) { return (ok ? "ok " : "error ") + what; }

const char* LinkResultText(ELinkOpen r) {
    switch (r) {
    case ELinkOpen::Done: return "done";
    case ELinkOpen::NotParsed: return "notparsed";
    case ELinkOpen::UnknownUser: return "unknownuser";
    case ELinkOpen::HostileName: return "hostile";
    case ELinkOpen::BadWord: return "badword";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

} // namespace

// Returns false when there is no server list or the user is not in it. In that case address and
// port are left untouched.
bool CNodePeers::LookupPeer(const std::string& userId, std::uint32_t* address, std::uint16_t* port) {
    if (!g_pServerList)
        return false;
    // The list holds CP949 IDs; the commands give UTF-8 ones.
    const auto found = FindServerAddress(*g_pServerList, userId);
    if (!found)
        return false;
    *address = found->address;
    *port = found->tcpPort;
    return true;
}

std::string CNodePeers::Browse(const std::string& rest) {
    std::string id;
    std::string path = SplitWord(rest, &id);
    if (id.empty())
        return "error browse usage";
    // With no path given, browsing starts at the root "\\".
    if (path.empty())
        path = "\\";
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    if (!LookupPeer(id, &address, &port))
        return "error browse " + id + " not listed";
    // A new browse drops any folder download that is still waiting, without queueing it.
    m_folderStep = EFolderStep::None;
    return Result(m_core.RunStartBrowse(address, port, id, path) == 1, "browse " + id);
}

std::string CNodePeers::Unbrowse() {
    m_core.RunStopBrowse();
    // A listing that was still running is queued with the files gathered so far.
    OnBrowseEnded();
    return "ok unbrowse";
}

std::string CNodePeers::List(const std::string& path) {
    // A session counts only once it is running and its hello was accepted. A negative request
    // result is reported as an error.
    if (!m_core.Browser().IsRunning() || !m_core.Browser().HelloAccepted())
        return "error ls no session";
    return Result(m_core.Browser().RequestList(path) >= 0, "ls " + path);
}

std::string CNodePeers::Summary(const std::string& path) {
    if (!m_core.Browser().IsRunning() || !m_core.Browser().HelloAccepted())
        return "error summary no session";
    return Result(m_core.Browser().RequestFolderSummary(path) >= 0, "summary " + path);
}

std::string CNodePeers::BrowseStatus() {
    if (!m_core.Browser().IsRunning() || !m_core.Browser().HelloAccepted())
        return "error bstatus no session";
    return Result(m_core.Browser().RequestServerStatus() >= 0, "bstatus");
}

std::string CNodePeers::GetFolder(const std::string& rest) {
    std::string path;
    // The form is "getfolder <path> <target>": the path is one word, and the target is the rest,
    // so it may contain spaces.
    const std::string target = SplitWord(rest, &path);
    if (path.empty() || target.empty())
        return "error getfolder usage";
    if (!m_core.Browser().IsRunning() || !m_core.Browser().HelloAccepted())
        return "error getfolder no session";
    if (m_core.Browser().RequestFolderSummary(path) < 0)
        return "error getfolder " + path;
    // The state is set only after the summary request went out. A new GetFolder replaces one that
    // is still under way.
    m_folderStep = EFolderStep::Summary;
    m_folderPath = path;
    m_folderTarget = target;
    return "ok getfolder " + path + " " + target;
}

void CNodePeers::OnSummary(const std::string& path, std::uint32_t files) {
    // Summaries for other paths, or with no getfolder waiting, are ignored, so a plain "summary"
    // command never starts a download.
    if (m_folderStep != EFolderStep::Summary || path != m_folderPath)
        return;
    // The peer answers one request after the other, so the status answer
    // asked for after the listing arrives once the listing is complete.
    if (m_core.Browser().RequestFileList(m_folderPath, m_folderTarget) < 0 || m_core.Browser().RequestServerStatus() < 0) {
        // If either request fails, the chain goes back to None and nothing is queued.
        m_folderStep = EFolderStep::None;
        return;
    }
    m_folderListing.Begin(m_folderPath, m_folderTarget, files);
    m_folderStep = EFolderStep::Listing;
    if (m_folderListing.Full())
        QueueFolder(); // an empty folder: nothing to wait for
}

// File reports that arrive outside the Listing step are dropped.
void CNodePeers::OnFolderFile(std::uint64_t size, const std::string& localFolder, const std::string& path) {
    if (m_folderStep != EFolderStep::Listing)
        return;
    m_folderListing.Add(size, localFolder, path);
    if (m_folderListing.Full())
        QueueFolder();
}

void CNodePeers::OnUploadCounters() {
    // The status answer requested after the list closes the listing, even if fewer files came than
    // the summary counted.
    if (m_folderStep == EFolderStep::Listing)
        QueueFolder();
}

void CNodePeers::OnBrowseEnded() {
    if (m_folderStep == EFolderStep::Listing)
        QueueFolder();
    // The step is reset even when no listing was running, which drops a pending Summary step.
    m_folderStep = EFolderStep::None;
}

void CNodePeers::QueueFolder() {
    // Cleared first, so every way out, including the not-listed return, leaves the chain idle.
    m_folderStep = EFolderStep::None;
    const std::vector<CFolderDownloadFile> files = m_folderListing.Finish();
    // The peer is taken from the browser's current session, not stored at GetFolder time.
    const std::string peerId = m_core.Browser().PeerUserId();
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    if (!LookupPeer(peerId, &address, &port)) {
        // Finish has already taken the files, so here they are dropped and only a log line is
        // written.
        EventSink().AddLog(kLinkUserNotListed, LOG_INFO);
        return;
    }
    g_TransferManager.RequestFolderDownload(peerId, files, address, port);
    EventSink().AddLog("'" + m_folderPath + "' 폴더를 다운로드 합니다", LOG_INFO);
    std::ostringstream out;
    // Gives the file count and the target, for example "event folderqueued 3 Music".
    out << "event folderqueued " << files.size() << " " << m_folderTarget;
    PrintLine(out.str());
}

std::string CNodePeers::Download(const std::string& rest) {
    std::string id;
    std::string sizeText;
    std::string folder;
    // The form is "download <id> <size> <folder> <name>", and the name is the rest. For example,
    // "bob 1024 \\share my file.txt" gives id bob, size 1024, folder \\share and name "my
    // file.txt". A size of 0 parses.
    const std::string name = SplitWord(SplitWord(SplitWord(rest, &id), &sizeText), &folder);
    std::int64_t size = 0;
    if (id.empty() || folder.empty() || name.empty() || !ParseSize(sizeText, &size))
        return "error download usage";
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    if (!LookupPeer(id, &address, &port))
        return "error download " + id + " not listed";
    g_TransferManager.RequestDownload(id, folder, name, size, address, port);
    return "ok download " + id + " " + name;
}

std::string CNodePeers::Upload(const std::string& rest) {
    std::string id;
    std::string folder;
    // The form is "upload <id> <folder> <path>". The local path is the rest and may contain
    // spaces.
    const std::string path = SplitWord(SplitWord(rest, &id), &folder);
    if (id.empty() || folder.empty() || path.empty())
        return "error upload usage";
    struct stat st {};
    // Only a regular, non-empty file is accepted. The size sent is the size at the moment of the
    // stat call.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return "error upload " + path + " no file";
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    if (!LookupPeer(id, &address, &port))
        return "error upload " + id + " not listed";
    g_TransferManager.RequestUpload(id, folder, path, st.st_size, address, port);
    return "ok upload " + id + " " + path + " " + std::to_string(st.st_size);
}

std::string CNodePeers::Item(const std::string& command, const std::string& rest) {
    std::string id;
    const std::string name = SplitWord(rest, &id);
    if (id.empty() || name.empty())
        return "error " + command + " usage";
    bool ok = false;
    // Any command other than stop and resend deletes the item.
    if (command == "stop")
        ok = g_TransferManager.StopItem(id, name);
    else if (command == "resend")
        ok = g_TransferManager.ResendItem(id, name);
    else
        ok = g_TransferManager.DeleteItem(id, name);
    return Result(ok, command + " " + id + " " + name);
}

std::string CNodePeers::AllItems(const std::string& command, const std::string& rest) {
    std::string id;
    const std::string option = SplitWord(rest, &id);
    // An option is allowed only with deleteall, and it must be "withfile". So "stopall bob
    // withfile" fails, while "deleteall bob withfile" deletes with the files.
    if (id.empty() || (command != "deleteall" && !option.empty()) || (!option.empty() && option != "withfile"))
        return "error " + command + " usage";
    std::vector<std::string> names;
    // The names are collected from a snapshot of every queue for this peer. The reply gives the
    // count that the manager returns.
    for (const auto& queue : g_TransferManager.Snapshot())
        if (queue.peerId == id)
            for (const auto& item : queue.items)
                names.push_back(item.name);
    int n = 0;
    if (command == "stopall")
        n = g_TransferManager.StopItems(id, names);
    else if (command == "resendall")
        n = g_TransferManager.ResendItems(id, names);
    else
        n = g_TransferManager.DeleteItems(id, names, option == "withfile");
    return "ok " + command + " " + id + " " + std::to_string(n);
}

std::string CNodePeers::Clear(const std::string& rest) {
    std::int64_t mask = 0;
    // Only digits with a value from 0 to 31 are accepted. The reply echoes the text as given, so
    // "05" yields "ok clear 05".
    if (!ParseSize(rest, &mask) || mask > 31)
        return "error clear usage";
    g_TransferManager.RemoveByState(static_cast<int>(mask));
    return "ok clear " + rest;
}

std::string CNodePeers::Queue() {
    const auto queues = g_TransferManager.Snapshot();
    size_t count = 0;
    std::string list;
    for (const auto& q : queues) {
        for (const auto& item : q.items) {
            ++count;
            // Each item gives peer, mode, state, size, bytes done (startOffset plus bytesThisRun),
            // folder and name. " | " marks where the status text starts, since names may contain
            // spaces.
            list += " [" + q.peerId + " " + std::to_string(item.mode) + " " + std::to_string(item.state) + " " +
                    std::to_string(item.size) + " " + std::to_string(item.startOffset + item.bytesThisRun) + " " +
                    item.remoteFolder + " " + item.name + " | " + item.statusText + "]";
        }
    }
    return "ok queue " + std::to_string(count) + list;
}

std::string CNodePeers::Search(const std::string& rest) {
    std::string ext;
    const std::string keyword = SplitWord(rest, &ext);
    if (ext.empty() || keyword.empty())
        return "error search usage";
    // "-" holds the extension's place and means no extension filter. The keyword is the rest and
    // may contain spaces.
    if (ext == "-")
        ext.clear();
    // Old hits are cleared before the start, even when the start then fails.
    m_hits.clear();
    return Result(m_core.RunStartSearch(keyword, ext) == 1, "search " + keyword);
}

std::string CNodePeers::Results() {
    // Lists the hits kept since the last search or sink clear, one bracketed entry per hit.
    std::string out = "ok results " + std::to_string(m_hits.size());
    for (const auto& h : m_hits)
        out += " [" + h.userId + " " + std::to_string(h.type) + " " + std::to_string(h.size) + " " + h.path +
               " " + h.name + "]";
    return out;
}

std::string CNodePeers::Refresh() {
    // The count from before the request: the responder wakes for it at once
    // and may have built the new index before a count read after it.
    const auto before = g_SearchRobot.BuildCount();
    g_SearchRobot.RequestIndexRefresh();
    return "ok refresh " + std::to_string(before);
}

std::string CNodePeers::Index() {
    // The reply gives the build count, the index row count and 1 or 0 for the running flag.
    return "ok index " + std::to_string(g_SearchRobot.BuildCount()) + " " +
           std::to_string(g_SearchRobot.Index().RowCount()) + " " + (g_SearchRobot.IsRunning() ? "1" : "0");
}

std::string CNodePeers::Link(const std::string& text) {
    // This object serves as the opener, so a link's download or browse comes back through
    // RequestDownload or ExplorePeer.
    const ELinkOpen r = OpenLinkText(text, *this);
    return Result(r == ELinkOpen::Done, std::string("link ") + LinkResultText(r));
}

void CNodePeers::RequestDownload(const std::string& userId, const std::string& folderPath,
                                 const std::string& fileName, int64_t size, uint32_t address, uint16_t tcpPort) {
    // The link supplies the address and port, so no server-list lookup happens here.
    g_TransferManager.RequestDownload(userId, folderPath, fileName, size, address, tcpPort);
}

void CNodePeers::ExplorePeer(uint32_t address, uint16_t tcpPort, const std::string& userId) {
    // Like Browse, this drops a waiting folder download and starts at the root. The result of
    // RunStartBrowse is not checked.
    m_folderStep = EFolderStep::None;
    m_core.RunStartBrowse(address, tcpPort, userId, "\\");
}

} // namespace velodar::node
