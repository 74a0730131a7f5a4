/*
 * Defines the settings copies with their values before the first load: every flag is zero and both
 * texts are empty, except g_nRecvMessage and g_nPopupMsg, which start at 1.
 */
#include "engine/store/SettingsCopies.h"

namespace velodar {

std::atomic<int> g_nContinueRecv{0};
std::atomic<int> g_nContinueServerRecv{0};
CSharedString g_szDownloadPath;
std::atomic<int> g_nTempFile{0};
std::atomic<int> g_nExistFileTransReserve{0};
CSharedString g_strWelcomeMessage;
std::atomic<int> g_nBringMessage{0};
std::atomic<int> g_nWriteLog{0};
std::atomic<int> g_nQuickSend{0};
std::atomic<int> g_nTransCompleteSave{0};
std::atomic<int> g_nRecvMessage{1};
std::atomic<int> g_nPopupMsg{1};
std::atomic<int> g_nLimitSpeed{0};

} // namespace velodar
