#pragma once
// The status popup's rules without a window: the connection state and the
// current transfers with their speeds slide out of the panel on a click of
// the tray icon, stay 3 s and slide back, except while the pointer rests on
// them (then they look again every second). The link opens the download
// folder, the close box hides at once, a click anywhere else brings the
// main window up.
//
// Window thread only.

#include <array>
#include <string>

#include "ui/popups/SlideMotion.h"

namespace velodar {

class CStatusPopupMotion : public CSlideMotion {
public:
    // 20 px panel tolerance, 10 ms steps; 500 ms out, 3000 ms stay, 400 ms back.
    static constexpr CSlideTimes kTimes{20, 10, 500, 3000, 400};
    // While the pointer rests on the popup it looks again this much later.
    static constexpr int kRecheckMs = 1000;
    static bool InLink(const CPopupPoint& p) { return p.x > 30 && p.x < 150 && p.y >= 89 && p.y < 102; }
    static bool OnLink(const CPopupPoint& p) { return p.x >= 31 && p.x < 150 && p.y >= 89 && p.y < 102; }

    // The three status lines: not connected, or connected with the counts
    // and speeds (KB/s) of the sending and receiving transfers.
    static std::array<std::string, 3> StatusLines(bool connected, int sending, int sendingKBps, int receiving,
                                                  int receivingKBps);
    static constexpr const char* kLinkText = "다운로드 폴더 열기";

    explicit CStatusPopupMotion(IPopupEnvironment& env);

    void SetStatus(bool connected, int sending, int sendingKBps, int receiving, int receivingKBps);
    const std::array<std::string, 3>& Lines() const { return m_lines; }

    // Out, unless already coming out or out; while going back it comes out
    // again from where it is.
    void Show();

    enum class EClick { None, Link, Body };
    // The left button released at a point of the popup (popup coordinates).
    EClick MouseRelease(const CPopupPoint& p);
    void MouseMove(const CPopupPoint& p);
    void MouseHover(const CPopupPoint& p);
    void MouseLeave();
    bool LinkHot() const { return m_linkHot; }

protected:
    void OnTimer(int id) override;

private:
    std::array<std::string, 3> m_lines;
    bool m_linkHot = false;
};

} // namespace velodar
