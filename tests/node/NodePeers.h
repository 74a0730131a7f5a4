#pragma once
// The node's side of the peer work: the browse session, the folder-download
// chain, the transfer queues, the file search and links. The commands and
// the sink's hooks all run on the dispatcher thread, one at a time, so the
// chain state and the kept search results need no lock.

#include <cstdint>
#include <string>
#include <vector>

#include "app/AppCore.h"
#include "engine/core/EventSink.h"
#include "engine/link/LinkOpener.h"
#include "engine/login/LoginChain.h"
#include "engine/transfer/FolderListing.h"
#include "engine/transfer/TransferManager.h"

namespace velodar::node {

class CNodePeers : public ILinkOpener {
public:
    CNodePeers(CLoginChain& chain, CAppCore& core) : m_chain(chain), m_core(core) {}

    // Commands; each gives its one result line.
    std::string Browse(const std::string& rest);
    std::string Unbrowse();
    std::string List(const std::string& path);
    std::string Summary(const std::string& path);
    std::string BrowseStatus();
    std::string GetFolder(const std::string& rest);
    std::string Download(const std::string& rest);
    std::string Upload(const std::string& rest);
    std::string Item(const std::string& command, const std::string& rest);
    // stopall, resendall, deleteall: the command on every item of a peer's
    // queue at once, as the page runs it on all selected rows.
    std::string AllItems(const std::string& command, const std::string& rest);
    std::string Clear(const std::string& rest);
    std::string Queue();
    std::string Search(const std::string& rest);
    std::string Results();
    std::string Refresh();
    std::string Index();
    std::string Link(const std::string& text);

    // Sink reports that drive the folder-download chain and the results.
    void OnSummary(const std::string& path, std::uint32_t files);
    void OnFolderFile(std::uint64_t size, const std::string& localFolder, const std::string& path);
    void OnUploadCounters();
    // The browse session ended: a listing that runs ends with it.
    void OnBrowseEnded();
    void OnSearchClear() { m_hits.clear(); }
    void OnSearchResult(const CSearchHit& hit) { m_hits.push_back(hit); }

    // ILinkOpener
    void RequestDownload(const std::string& userId, const std::string& folderPath, const std::string& fileName,
                         int64_t size, uint32_t address, uint16_t tcpPort) override;
    void ExplorePeer(uint32_t address, uint16_t tcpPort, const std::string& userId) override;

private:
    bool LookupPeer(const std::string& userId, std::uint32_t* address, std::uint16_t* port);

    CLoginChain& m_chain;
    CAppCore& m_core;

    // The folder download under way: the summary's path and the target
    // name, then the files of the listing until the status answer that
    // follows it closes the listing.
    void QueueFolder();
    enum class EFolderStep { None, Summary, Listing };
    EFolderStep m_folderStep = EFolderStep::None;
    std::string m_folderPath;
    std::string m_folderTarget;
    CFolderListing m_folderListing;

    std::vector<CSearchHit> m_hits;
};

} // namespace velodar::node
