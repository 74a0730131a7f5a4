/*
 * Turns each script line into one action on the running engine and prints one reply line that
 * starts with "ok" or "error". Run splits off the first word and dispatches it. Settings go
 * through two name tables of database getter and setter pointers. Shares, permissions and user
 * lists go straight to the app database, session commands use engine globals, and any word not
 * matched here falls through to the peer helper. Every setting write is followed by a reload of
 * the engine settings, and quit stops the connection and the core before it reports which threads
 * are still running.
 */
#include "node/NodeCommands.h"

#include <arpa/inet.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/TransferSpeeds.h"
#include "engine/core/Globals.h"
#include "engine/serverlist/ServerList.h"
#include "engine/session/CashSession.h"
#include "engine/session/ListSession.h"
#include "engine/session/NoteStore.h"
#include "engine/session/PointAccount.h"
#include "engine/store/AppDatabase.h"
#include "engine/store/EngineSettings.h"
#include "node/NodeOutput.h"

namespace velodar::node {
namespace {

// The first word of `text` into *word, the rest (leading blanks dropped)
// returned.
std::string SplitWord(const std::string& text, std::string* word) {
    // Only spaces separate words here, so a tab stays inside a word; for "  set  Message hi there"
    // the word is "set" and "Message hi there" is returned with its inner spacing kept.
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) {
        word->clear();
        return {};
    }
    size_t end = text.find(' ', start);
    *word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (end == std::string::npos)
        return {};
    size_t rest = text.find_first_not_of(' ', end);
    return rest == std::string::npos ? std::string() : text.substr(rest);
}

// Unlike SplitWord, this splits on any whitespace and drops empty words, so each argument, a
// description included, can only be a single word.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// Accepts only plain decimal digits that fit in 32 bits: "12a" fails on the leftover character,
// and "-1" fails on its sign because strtoull would wrap it. "4294967296" passes the ten-character
// limit but fails the range check.
bool ParseUnsigned(const std::string& text, std::uint32_t* out) {
    if (text.empty() || text.size() > 10)
        return false;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (*end != '\0' || v > 0xFFFFFFFFull || text[0] == '-')
        return false;
    *out = static_cast<std::uint32_t>(v);
    return true;
}

using DwordGet = int (CAppDatabase::*)(std::uint32_t*);
using DwordSet = int (CAppDatabase::*)(std::uint32_t);
// Binds a script setting name to the database getter and setter for one 32-bit value; names are
// compared exactly, case included.
struct DwordSetting {
    const char* name;
    DwordGet get;
    DwordSet set;
};
const DwordSetting kDwordSettings[] = {
    {"LISTENPORT", &CAppDatabase::GetLISTENPORT, &CAppDatabase::SetLISTENPORT},
    {"AUTOPORT", &CAppDatabase::GetAUTOPORT, &CAppDatabase::SetAUTOPORT},
    {"MAXDOWN", &CAppDatabase::GetMAXDOWN, &CAppDatabase::SetMAXDOWN},
    {"MAXUP", &CAppDatabase::GetMAXUP, &CAppDatabase::SetMAXUP},
    {"DataGroup", &CAppDatabase::GetDataGroup, &CAppDatabase::SetDataGroup},
    {"SavePassword", &CAppDatabase::GetSavePassword, &CAppDatabase::SetSavePassword},
    {"AutoLogin", &CAppDatabase::GetAutoLogin, &CAppDatabase::SetAutoLogin},
    {"RecvMessage", &CAppDatabase::GetRecvMessage, &CAppDatabase::SetRecvMessage},
    {"BringMessage", &CAppDatabase::GetBringMessage, &CAppDatabase::SetBringMessage},
    {"PopupMsg", &CAppDatabase::GetPopupMsg, &CAppDatabase::SetPopupMsg},
    {"QUICKSEND", &CAppDatabase::GetQUICKSEND, &CAppDatabase::SetQUICKSEND},
    {"WriteLog", &CAppDatabase::GetWriteLog, &CAppDatabase::SetWriteLog},
    {"ContinueRecv", &CAppDatabase::GetContinueRecv, &CAppDatabase::SetContinueRecv},
    {"LimitSpeed", &CAppDatabase::GetLimitSpeed, &CAppDatabase::SetLimitSpeed},
    {"TransCompleteSave", &CAppDatabase::GetTransCompleteSave, &CAppDatabase::SetTransCompleteSave},
    {"ContinueServerRecv", &CAppDatabase::GetContinueServerRecv, &CAppDatabase::SetContinueServerRecv},
    {"TempFile", &CAppDatabase::GetTempFile, &CAppDatabase::SetTempFile},
    {"ExistFileTransReserve", &CAppDatabase::GetExistFileTransReserve, &CAppDatabase::SetExistFileTransReserve},
};

using TextGet = int (CAppDatabase::*)(std::string*);
using TextSet = int (CAppDatabase::*)(const std::string&);
// Same as DwordSetting but for text values, where the code counts a return of 1 from either
// accessor as success.
struct TextSetting {
    const char* name;
    TextGet get;
    TextSet set;
};
const TextSetting kTextSettings[] = {
    {"ServerName", &CAppDatabase::GetServerName, &CAppDatabase::SetServerName},
    {"UserID", &CAppDatabase::GetUserID, &CAppDatabase::SetUserID},
    {"DownloadPath", &CAppDatabase::GetDownloadPath, &CAppDatabase::SetDownloadPath},
    {"Message", &CAppDatabase::GetMessage, &CAppDatabase::SetMessage},
    {"ListServerAddress", &CAppDatabase::GetServerAddress, &CAppDatabase::SetServerAddress},
};

// Adds the result word that starts every reply line.
std::string Result(bool ok, const std::string& what) { return (ok ? "ok " : "error ") + what; }

// The names of this process's threads other than the calling one and the
// input reader.
std::vector<std::string> OtherThreads() {
    std::vector<std::string> names;
    std::error_code ec;
    // Each entry under /proc/self/task is one thread of this process, and its comm file holds the
    // thread's name. If the folder can't be read, ec is set, the loop is skipped and no threads
    // are reported.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // Compares the entry's thread ID with the caller's, so the thread running quit is left out
        // of the list.
        const bool self = task.path().filename() == std::to_string(::gettid());
        if (!self && name != "node-stdin")
            names.push_back(name);
    }
    return names;
}

} // namespace

// Every branch except quit ends in the single PrintLine at the bottom; quit prints its own line
// and returns before that point.
void CNodeCommands::Run(const std::string& rawLine) {
    std::string line = rawLine;
    // Drops a trailing carriage return so that lines written with CRLF endings still match command
    // names.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    std::string command;
    const std::string rest = SplitWord(line, &command);
    // Blank lines and lines whose first word starts with # are treated as comments and print
    // nothing.
    if (command.empty() || command[0] == '#')
        return;
    std::string result;
    if (command == "set" || command == "get") {
        std::string name;
        // The value keeps its inner spaces, so "set Message hello world" stores "hello world".
        const std::string value = SplitWord(rest, &name);
        result = Settings(command == "set", name, value);
    } else if (command == "share") {
        result = Share(rest);
    } else if (command == "right") {
        result = Right(rest);
    } else if (command == "deny" || command == "friend") {
        result = UserList(command == "deny", rest);
    } else if (command == "probe") {
        result = Probe(rest);
    } else if (command == "connect") {
        result = Connect(rest);
    } else if (command == "disconnect") {
        m_chain.Disconnect();
        result = "ok disconnect";
    } else if (command == "note") {
        result = Note(rest);
    } else if (command == "notes") {
        result = Notes(rest);
    } else if (command == "balance") {
        // A fresh balance is requested only when logged in with a cash session and the request
        // returns 0. The number printed is the balance held at this moment, whether or not a
        // request was sent.
        const bool sent = g_bLoggedIn.load() && g_pCashSession && g_pCashSession->RequestBalance() == 0;
        result = Result(sent, "balance " + std::to_string(g_PointAccount.Balance()));
    } else if (command == "list") {
        const bool ok = g_pListSession && g_pListSession->RequestList(0, &m_answers) == 0;
        result = Result(ok, "list");
    } else if (command == "servers") {
        result = Servers();
    } else if (command == "status") {
        result = Status();
    } else if (command == "speeds") {
        const CTransferSpeeds speeds = ComputeTransferSpeeds(std::time(nullptr));
        result = "ok speeds " + std::to_string(speeds.sendingKBps) + " " + std::to_string(speeds.receivingKBps);
    } else if (command == "answer") {
        static const struct {
            const char* word;
            EAnswer answer;
        } kAnswers[] = {{"yes", EAnswer::Yes}, {"no", EAnswer::No}, {"ok", EAnswer::Ok}, {"cancel", EAnswer::Cancel}};
        // The reply stays an error unless rest is exactly one of the four words, case included, so
        // "Yes" or "yes please" queue nothing.
        result = "error answer " + rest;
        for (const auto& a : kAnswers) {
            if (rest == a.word) {
                m_answers.Queue(a.answer);
                result = "ok answer " + rest;
            }
        }
    } else if (command == "echo") {
        result = "ok echo " + rest;
    } else if (command == "quit") {
        const std::vector<std::string> left = Shutdown();
        // The names tell which part left its thread behind.
        std::string answer = "ok quit threads " + std::to_string(left.size());
        for (const std::string& name : left)
            answer += " [" + name + "]";
        PrintLine(answer);
        // The quit line is printed before the dispatcher is told to stop, so it goes out ahead of
        // the stop.
        m_dispatcher.Quit();
        return;
    } else {
        // The peer helper returns an empty string for any word it does not know, and that empty
        // string is how an unknown command is detected here.
        result = PeerCommand(command, rest);
        if (result.empty())
            result = "error unknown " + command;
    }
    PrintLine(OneLine(result));
}

// The name is looked up in the 32-bit table first, then in the text table, then checked against
// UserPW. The first match answers.
std::string CNodeCommands::Settings(bool set, const std::string& name, const std::string& value) {
    const std::string what = (set ? "set " : "get ") + name;
    for (const auto& s : kDwordSettings) {
        if (name != s.name)
            continue;
        if (set) {
            std::uint32_t v = 0;
            if (!ParseUnsigned(value, &v))
                return "error " + what + " not a number";
            (g_AppDatabase.*s.set)(v);
            // Engine settings are reloaded from the database right after each write, so the
            // running engine uses the new value.
            LoadEngineSettings(g_AppDatabase, nullptr);
            return "ok " + what + " " + std::to_string(v);
        }
        // If the getter fails, v stays 0 and 0 is printed as the value.
        std::uint32_t v = 0;
        (g_AppDatabase.*s.get)(&v);
        return "ok " + what + " " + std::to_string(v);
    }
    for (const auto& s : kTextSettings) {
        if (name != s.name)
            continue;
        if (set) {
            const bool ok = (g_AppDatabase.*s.set)(value) == 1;
            LoadEngineSettings(g_AppDatabase, nullptr);
            return Result(ok, what);
        }
        std::string v;
        const bool ok = (g_AppDatabase.*s.get)(&v) == 1;
        return Result(ok, what + " " + v);
    }
    if (name == "UserPW") {
        // The password is written, never printed.
        if (set)
            return Result(g_AppDatabase.SetUserPW(value) == 1, what);
        std::string v;
        return Result(g_AppDatabase.GetUserPW(&v) == 1, what + (v.empty() ? " empty" : " stored"));
    }
    return "error " + what + " unknown setting";
}

// Accepts "add a b [desc]", "remove a", "count" and "path a". Add ignores any words after the
// description, while the other forms need their exact word count or they give the usage error.
std::string CNodeCommands::Share(const std::string& rest) {
    const auto w = Words(rest);
    if (w.size() >= 3 && w[0] == "add") {
        bool exists = false;
        const std::string desc = w.size() > 3 ? w[3] : "";
        const int ok = g_AppDatabase.AddShareFolder(&exists, w[1], w[2], desc);
        // Adding a name that is already there is reported as an error with " exists" added, even
        // when the database call itself returned 1.
        return Result(ok == 1 && !exists, "share add " + w[1] + (exists ? " exists" : ""));
    }
    if (w.size() == 2 && w[0] == "remove")
        return Result(g_AppDatabase.DeleteShareFolder(w[1]) == 1, "share remove " + w[1]);
    if (w.size() == 1 && w[0] == "count") {
        long count = 0;
        const bool ok = g_AppDatabase.GetShareFolderCount(&count) == 1;
        return Result(ok, "share count " + std::to_string(count));
    }
    if (w.size() == 2 && w[0] == "path") {
        std::string path;
        const bool ok = g_AppDatabase.GetShareFolderPath(w[1], &path) == 1;
        return Result(ok, "share path " + w[1] + " " + path);
    }
    return "error share usage";
}

std::string CNodeCommands::Right(const std::string& rest) {
    const auto w = Words(rest);
    std::uint32_t perm = 0;
    // The permission has to parse as an unsigned number from 0 to 15; "16" or "x" fall through to
    // the usage error.
    if (w.size() >= 4 && w[0] == "set" && ParseUnsigned(w[3], &perm) && perm <= 15) {
        bool exists = false;
        const std::string desc = w.size() > 4 ? w[4] : "";
        int ok = g_AppDatabase.AddPermission(&exists, w[1], w[2], static_cast<int>(perm), desc);
        // When AddPermission reports that the entry already exists, UpdatePermission is called
        // with the same third word as both the old and the new name. Repeating "right set"
        // therefore changes the value instead of failing.
        if (ok == 1 && exists)
            ok = g_AppDatabase.UpdatePermission(w[1], w[2], w[2], desc, static_cast<int>(perm));
        return Result(ok == 1, "right set " + w[1] + " " + w[2] + " " + std::to_string(perm));
    }
    if (w.size() == 3 && w[0] == "remove") {
        long count = 0;
        const bool ok = g_AppDatabase.RemovePermission(&count, w[1], w[2]) == 1;
        // The printed count is whatever RemovePermission stored, or 0 if it stored nothing.
        return Result(ok, "right remove " + w[1] + " " + w[2] + " " + std::to_string(count));
    }
    if (w.size() == 3 && w[0] == "get") {
        const int p = g_AppDatabase.GetPermission(w[1], w[2]);
        // Get has no failure path here: whatever GetPermission returns is printed after "ok".
        return "ok right get " + w[1] + " " + w[2] + " " + std::to_string(p);
    }
    return "error right usage";
}

std::string CNodeCommands::UserList(bool deny, const std::string& rest) {
    const std::string name = deny ? "deny" : "friend";
    const auto w = Words(rest);
    // Deny and friend share this code, but only deny has "check", so "friend check x" gives the
    // friend usage error.
    if (w.size() >= 2 && w[0] == "add") {
        bool exists = false;
        const std::string desc = w.size() > 2 ? w[2] : "";
        const int ok = deny ? g_AppDatabase.AddBlackList(&exists, w[1], desc)
                            : g_AppDatabase.AddFriend(&exists, w[1], desc);
        // As with shares, an entry that already exists is reported as an error with " exists"
        // added.
        return Result(ok == 1 && !exists, name + " add " + w[1] + (exists ? " exists" : ""));
    }
    if (w.size() == 2 && w[0] == "remove") {
        const int ok = deny ? g_AppDatabase.DeleteBlackList(w[1]) : g_AppDatabase.DeleteFriend(w[1]);
        return Result(ok == 1, name + " remove " + w[1]);
    }
    if (deny && w.size() == 2 && w[0] == "check") {
        bool listed = false;
        const bool ok = g_AppDatabase.IsBlackListed(&listed, w[1]) == 1;
        return Result(ok, "deny check " + w[1] + " " + (listed ? "1" : "0"));
    }
    return "error " + name + " usage";
}

std::string CNodeCommands::Probe(const std::string& rest) {
    std::uint32_t port = 0;
    // An explicit port must be from 0 to 65535, which keeps the later cast to 16 bits lossless.
    // With no argument, a nonzero AUTOPORT selects the probe's fixed server port, and otherwise
    // LISTENPORT is used.
    if (!rest.empty()) {
        if (!ParseUnsigned(rest, &port) || port > 0xFFFF)
            return "error probe usage";
    } else {
        std::uint32_t autoPort = 0;
        g_AppDatabase.GetAUTOPORT(&autoPort);
        if (autoPort != 0)
            port = CUdpProbe::kServerPort;
        else
            g_AppDatabase.GetLISTENPORT(&port);
    }
    CUdpProbe probe;
    probe.SetPort(static_cast<std::uint16_t>(port), &m_answers);
    probe.SetServer(m_servers.listHost, m_servers.probePort);
    // After Start, the loop below waits in one-second steps until WaitResult returns 0, and the
    // command thread, and so the script, is held until then.
    probe.Start();
    // The probe ends by itself after its bounded rounds.
    while (probe.WaitResult(1000) != 0) {
    }
    int answered = 0;
    int responseMs = -1;
    probe.GetResult(&answered, &responseMs);
    // The globals that Status prints are set from this probe; no answers means unreachable, with a
    // response time of -1.
    g_bUdpReachable = answered != 0;
    g_nUdpResponseTime = answered ? responseMs : -1;
    return "ok probe " + std::to_string(answered) + " " + std::to_string(g_nUdpResponseTime.load());
}

std::string CNodeCommands::Connect(const std::string& rest) {
    const auto w = Words(rest);
    // With no words the saved login is used. With two words both are passed to DoLogin, but only
    // the first is echoed back.
    if (w.empty()) {
        m_chain.DoLogin();
        return "ok connect saved";
    }
    if (w.size() != 2)
        return "error connect usage";
    m_chain.DoLogin(w[0], w[1]);
    return "ok connect " + w[0];
}

std::string CNodeCommands::Note(const std::string& rest) {
    std::string to;
    // The text keeps its spaces, so everything after the recipient is the note. The note is sent
    // only when logged in with a list session and SendNote returns 0.
    const std::string text = SplitWord(rest, &to);
    if (to.empty())
        return "error note usage";
    const bool ok = g_pListSession && g_bLoggedIn.load() && g_pListSession->SendNote(to, text) == 0;
    return Result(ok, "note " + to);
}

std::string CNodeCommands::Notes(const std::string&) {
    std::vector<CStoredNote> notes;
    const int ok = CNoteStore::LoadAll(&notes);
    // Each note is printed as [slot sender readFlag text], after the count of notes.
    std::string out = "notes " + std::to_string(notes.size());
    for (const auto& n : notes)
        out += " [" + std::to_string(n.slot) + " " + n.sender + " " + std::to_string(n.readFlag) + " " + n.text + "]";
    // A store not written yet has no key: that is no notes, not a failure.
    (void)ok;
    return "ok " + out;
}

std::string CNodeCommands::Servers() {
    if (!g_pServerList)
        return "error servers";
    // The list's mutex is held for the whole walk over all channels.
    std::lock_guard<std::recursive_mutex> lock(g_pServerList->Mutex());
    int total = 0;
    std::string list;
    for (int ch = 0; ch < CServerList::kChannels; ++ch) {
        const CServerRecord* records = g_pServerList->Records(ch);
        for (int i = 0; i < g_pServerList->Count(ch); ++i) {
            const CServerRecord& r = records[i];
            in_addr a{};
            a.s_addr = r.address;
            char addr[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &a, addr, sizeof addr);
            list += " " + r.UserId() + "@" + addr + ":" + std::to_string(ntohs(r.tcpPort)) + "/" +
                    std::to_string(ntohs(r.udpPort));
            ++total;
        }
    }
    return "ok servers " + std::to_string(total) + list;
}

std::string CNodeCommands::Status() {
    // Fields come as name and value pairs in a fixed order, and "-" stands for an empty user ID.
    std::string out = "ok status loggedin " + std::string(g_bLoggedIn.load() ? "1" : "0");
    out += " state " + std::to_string(m_host.StatusText());
    out += " user " + (m_chain.UserId().empty() ? std::string("-") : m_chain.UserId());
    out += " balance " + std::to_string(g_PointAccount.Balance());
    out += " udp " + std::to_string(g_bUdpReachable.load() ? 1 : 0) + " " +
           std::to_string(g_nUdpResponseTime.load());
    out += " reconnect " + std::to_string(m_chain.ReconnectPending() ? 1 : 0);
    out += " barred " + std::to_string(m_chain.ReconnectBarred() ? 1 : 0);
    return out;
}

// Returns an empty string when the word is not a peer command, and Run reads that as unknown.
std::string CNodeCommands::PeerCommand(const std::string& command, const std::string& rest) {
    if (command == "browse")
        return m_peers.Browse(rest);
    if (command == "unbrowse")
        return m_peers.Unbrowse();
    if (command == "ls")
        return m_peers.List(rest);
    if (command == "summary")
        return m_peers.Summary(rest);
    if (command == "bstatus")
        return m_peers.BrowseStatus();
    if (command == "getfolder")
        return m_peers.GetFolder(rest);
    if (command == "download")
        return m_peers.Download(rest);
    if (command == "upload")
        return m_peers.Upload(rest);
    if (command == "stop" || command == "resend" || command == "delete")
        return m_peers.Item(command, rest);
    if (command == "stopall" || command == "resendall" || command == "deleteall")
        return m_peers.AllItems(command, rest);
    if (command == "clear")
        return m_peers.Clear(rest);
    if (command == "queue")
        return m_peers.Queue();
    if (command == "search")
        return m_peers.Search(rest);
    if (command == "results")
        return m_peers.Results();
    if (command == "refresh")
        return m_peers.Refresh();
    if (command == "index")
        return m_peers.Index();
    if (command == "link")
        return m_peers.Link(rest);
    return {};
}

std::vector<std::string> CNodeCommands::Shutdown() {
    // The connection is reset before the core is stopped, and threads are listed only after both,
    // so any name reported is a thread still running after shutdown.
    m_chain.ResetConnection();
    m_core.Stop();
    return OtherThreads();
}

} // namespace velodar::node
