#pragma once
// The node's line commands (the grammar is in README.md). Each command runs
// on the dispatcher thread and prints exactly one result line, "ok ..." or
// "error ...".

#include <string>
#include <vector>

#include "app/AppCore.h"
#include "engine/login/LoginChain.h"
#include "engine/udp/UdpProbe.h"
#include "node/NodeAnswers.h"
#include "node/NodeDispatcher.h"
#include "node/NodeHost.h"
#include "node/NodePeers.h"

namespace velodar::node {

struct CNodeServers {
    std::string listHost;
    std::uint16_t listPort = 0;
    std::uint16_t probePort = CUdpProbe::kServerPort;
};

class CNodeCommands {
public:
    CNodeCommands(CNodeDispatcher& dispatcher, CLoginChain& chain, CAppCore& core, CNodeHost& host,
                  CNodeAnswers& answers, CNodePeers& peers, CNodeServers servers)
        : m_dispatcher(dispatcher), m_chain(chain), m_core(core), m_host(host), m_answers(answers),
          m_peers(peers), m_servers(std::move(servers)) {}

    // One input line.
    void Run(const std::string& line);
    // The orderly end: the connection reset (the logouts go out), then the
    // core's shutdown. The names of the threads left beside this one and
    // the input reader.
    std::vector<std::string> Shutdown();

private:
    std::string Settings(bool set, const std::string& name, const std::string& value);
    std::string Share(const std::string& rest);
    std::string Right(const std::string& rest);
    std::string UserList(bool deny, const std::string& rest);
    std::string Probe(const std::string& rest);
    std::string Connect(const std::string& rest);
    std::string Note(const std::string& rest);
    std::string Notes(const std::string& rest);
    std::string Servers();
    std::string Status();
    // The peer commands (browse, transfers, search, links), or "" when the
    // command is none of them.
    std::string PeerCommand(const std::string& command, const std::string& rest);

    CNodeDispatcher& m_dispatcher;
    CLoginChain& m_chain;
    CAppCore& m_core;
    CNodeHost& m_host;
    CNodeAnswers& m_answers;
    CNodePeers& m_peers;
    CNodeServers m_servers;
};

} // namespace velodar::node
