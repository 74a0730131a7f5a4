#pragma once
// What the visitor list and the served-transfer list may do with the session
// that serves a visitor: stop it. The own file server's session implements
// it; the lists never own the session and never call anything else on it.

namespace velodar {

class IPeerSessionControl {
public:
    virtual ~IPeerSessionControl() = default;

    // Ends the session and waits for its thread. Called with the visitor-list
    // lock held (a release) or with the pool lock held (a kick), so the
    // session thread must never take either after its hello; it may be
    // called on a session that has stopped already, and more than once.
    virtual void StopSession() = 0;
};

} // namespace velodar
