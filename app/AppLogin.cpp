#include "app/AppLogin.h"

#include "engine/core/Globals.h"
#include "engine/transfer/TransferManager.h"

namespace velodar {

void CAppLogin::OnSessionProgress(int step, int status) {
    // The list server answered the connect: the chain opens the ports and
    // sends the login record; the responder starts with the ID it names.
    if (step == 1)
        m_core.SetOwnUserId(m_chain.UserId());
    m_chain.OnSessionProgress(step, status);
    if (step == 4 && g_bLoggedIn.load()) {
        const CServiceEndpoints& e = m_core.Endpoints();
        g_TransferManager.SetIdentity({m_chain.UserId(), m_chain.Password(), e.authHost, e.authPort});
    }
}

} // namespace velodar
