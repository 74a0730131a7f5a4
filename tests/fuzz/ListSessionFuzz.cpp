// What the list server sends a logged-in client, as a stream of packets on
// a real socket, read by the list session the way its thread reads: login
// answers, server-list pages, the account record, balances, notes and
// notices, cut and merged anywhere. The online list it builds keeps its
// rules: each user once, records filed under their own channel, no channel
// over its limit.

#include "FuzzSupport.h"
#include "PacketStream.h"

#include "engine/peer/WireWriter.h"
#include "engine/serverlist/ServerList.h"
#include "engine/session/ListSession.h"
#include "engine/store/SettingsCopies.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace velodar::fuzz {
namespace {

// Reads the session's packets without its thread: the fuzz input is the
// whole conversation.
class CFedListSession : public CListSession {
public:
    void Feed(Input plain) {
        ResetReceive();
        ResetSendRing();
        Attach(StreamHolding(ScrambledStream(plain)));
        // Each poll dispatches at most one packet; the stream ends.
        for (std::size_t polls = 0; polls <= plain.size(); ++polls)
            if (RecvPoll() < 0)
                break;
        Close();
    }
};

Bytes Page(std::uint32_t next, int count, int firstUser) {
    CWireWriter page;
    page.U32(next);
    page.U8(static_cast<std::uint8_t>(count));
    for (int i = 0; i < count; ++i) {
        CServerRecord r{};
        r.channel = static_cast<std::uint8_t>(i % 2);
        r.category = static_cast<std::int8_t>(i % kServerCategories);
        const std::string id = "user" + std::to_string(firstUser + i);
        std::memcpy(r.userId, id.data(), id.size());
        std::memcpy(r.title, "\xC0\xBD\xBE\xC7", 4); // "음악" in CP949
        r.address = 0x0100007F;
        r.tcpPort = 0x1F90;
        r.ping = -1;
        page.Bytes(std::string_view(reinterpret_cast<const char*>(&r), sizeof r));
    }
    return page.Take();
}

Bytes Note(std::string_view sender, std::string_view text) {
    CWireWriter note;
    note.Bytes(sender);
    note.Zeros(20 - sender.size());
    note.U32(static_cast<std::uint32_t>(text.size()));
    note.Bytes(text);
    return note.Take();
}

std::vector<CSeed> Seeds() {
    const Bytes accepted = PlainPacket(CListSession::kCodeLoginAnswer, {0});
    Bytes account(44, 0);
    account[20] = 100; // balance
    account[28] = 3;   // age
    return {
        {"login-and-page", Concat({accepted, PlainPacket(CListSession::kCodeListPage, Page(2, 2, 0))})},
        {"full-pages", Concat({accepted, PlainPacket(CListSession::kCodeListPage, Page(150, 150, 0)),
                               PlainPacket(CListSession::kCodeListPage, Page(151, 1, 150))})},
        {"account-and-notes", Concat({accepted, PlainPacket(CListSession::kCodeAccountRecord, account),
                                      PlainPacket(CListSession::kCodeBalance, {1, 2, 3, 4, 5, 6, 7, 8}),
                                      PlainPacket(CListSession::kCodeNoteArrival, Note("bob", "hello")),
                                      PlainPacket(CListSession::kCodeNotice, {0xFF, 0xFF, 0xFF, 0xFF})})},
        {"refused", PlainPacket(CListSession::kCodeLoginAnswer, {0xFE})},
    };
}

void CheckList() {
    std::lock_guard<std::recursive_mutex> lock(g_pServerList->Mutex());
    std::set<std::string> ids;
    for (int ch = 0; ch < CServerList::kChannels; ++ch) {
        const int count = g_pServerList->Count(ch);
        FUZZ_CHECK(count >= 0 && count <= CServerList::kMaxPerChannel);
        int inCategories = 0;
        for (int c = 0; c < kServerCategories; ++c)
            inCategories += g_pServerList->CategoryCount(ch, c);
        FUZZ_CHECK(inCategories <= count);
        for (int i = 0; i < count; ++i) {
            const CServerRecord& r = g_pServerList->Records(ch)[i];
            FUZZ_CHECK(r.channel == ch);
            FUZZ_CHECK(ids.insert(r.UserId()).second);
        }
    }
}

CFedListSession* g_session = nullptr;

} // namespace
} // namespace velodar::fuzz

using namespace velodar;
using namespace velodar::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WriteSeedsIfAsked(Seeds());
    // Notes go to the registry file of this scratch program folder.
    setenv("VELODAR_HOME", ScratchFolder().c_str(), 1);
    g_pServerList = new CServerList();
    g_nRecvMessage = 1;
    g_nPopupMsg = 1;
    g_session = new CFedListSession();
    if (g_session->AllocSendRing(CBufferedSocket::kCentralRingSize) != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    g_pServerList->ClearAll();
    g_session->Feed(std::span(data, size));
    CheckList();
    return 0;
}
