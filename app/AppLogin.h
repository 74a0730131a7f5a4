#pragma once
// The login chain with what the rest of the engine needs beside it: the
// responder's and the browse session's own user ID before the login record
// goes out, and the transfer worker's identity (ID, password and the
// authentication server) once the login is complete. The windows and the
// headless node hand the sessions' reports to it, in order, on the one
// thread that drives the chain.
//
// Threads: every call on the chain's thread (see CLoginChain).

#include "app/AppCore.h"
#include "engine/login/LoginChain.h"

namespace velodar {

class CAppLogin {
public:
    CAppLogin(ILoginHost& host, CAppCore& core) : m_core(core), m_chain(host, core.OwnServers()) {}

    CLoginChain& Chain() { return m_chain; }

    void OnSessionProgress(int step, int status);
    void OnSessionLost(int socketError, int which) { m_chain.OnSessionLost(socketError, which); }
    void OnServerListDone() { m_chain.OnServerListDone(); }
    void OnAccountInfo() { m_chain.OnAccountInfo(); }
    void OnServerNotice(int value) { m_chain.OnServerNotice(value); }

private:
    CAppCore& m_core;
    CLoginChain m_chain;
};

} // namespace velodar
