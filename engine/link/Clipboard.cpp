/*
 * Holds the installed receiver in an atomic pointer and retries SetText up to kClipboardAttempts
 * times; without a receiver it returns false at once.
 */
#include "engine/link/Clipboard.h"

#include <atomic>

namespace velodar {

namespace {
std::atomic<IClipboard*> g_clipboard{nullptr};
}

void SetClipboard(IClipboard* clipboard) { g_clipboard = clipboard; }

bool CopyToClipboard(const std::string& text) {
    IClipboard* clipboard = g_clipboard.load();
    if (!clipboard)
        return false;
    for (int attempt = 0; attempt < kClipboardAttempts; ++attempt)
        if (clipboard->SetText(text))
            return true;
    return false;
}

} // namespace velodar
