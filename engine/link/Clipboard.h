#pragma once
// The clipboard as the engine reaches it: the windows install a receiver
// that puts text on the desktop's clipboard; without one nothing is copied.
//
// Threads: CopyToClipboard is called on the user-interface thread; the
// receiver is installed once at start-up (or between tests).

#include <string>

namespace velodar {

class IClipboard {
public:
    virtual ~IClipboard() = default;
    // Puts the text on the clipboard in place of what was there; false when
    // the clipboard could not be taken this time.
    virtual bool SetText(const std::string& text) = 0;
};

void SetClipboard(IClipboard* clipboard);

// How often CopyToClipboard tries a busy clipboard.
inline constexpr int kClipboardAttempts = 5;

// true when the text went onto the clipboard within kClipboardAttempts
// tries; false after the last, or at once without a receiver.
bool CopyToClipboard(const std::string& text);

} // namespace velodar
