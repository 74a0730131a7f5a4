#pragma once
// The total sending and receiving speeds of this user, in KB/s, for the
// tray's status popup and the status bar: each current run of a transfer
// counts its own bytes over its own elapsed seconds once more than one
// second has passed. The own file server's entries count only what moved in
// this session, so a resumed transfer shows no inflated speed.
//
// Threads: any. Reads copies: the transfer manager's (its lock, then each
// queue's) and then the served-transfer list's, in the engine's order; no
// lock is held when it returns.

#include <ctime>

namespace velodar {

struct CTransferSpeeds {
    int sendingKBps = 0;
    int receivingKBps = 0;
};

CTransferSpeeds ComputeTransferSpeeds(std::time_t now);

} // namespace velodar
