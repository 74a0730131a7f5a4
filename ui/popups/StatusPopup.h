#pragma once
// The status popup of the tray icon: the connection state and the current
// sending and receiving transfers with their speeds, with a link that opens
// the download folder. The link and a click elsewhere are reported through
// LinkClicked and Clicked after the mouse handler has returned; the close
// box hides the popup at once.
//
// Window thread only.


#include <ctime>

#include "app/TransferSpeeds.h"
#include "ui/popups/SlidePopupWindow.h"
#include "ui/popups/StatusPopupMotion.h"

namespace velodar {

class CTaskbarSmartInfo : public CSlidePopupWindow {
    Q_OBJECT
public:
    explicit CTaskbarSmartInfo(IPopupEnvironment& env = RealPopupEnvironment());
    ~CTaskbarSmartInfo() override;

    void SetStatus(bool connected, int sending, int sendingKBps, int receiving, int receivingKBps);
    // What a click on the tray icon shows: while logged in the transfer
    // counts with the speeds now, otherwise "not connected"; then Show.
    void ShowFor(bool loggedIn, int sending, int receiving, std::time_t now = std::time(nullptr));
    void Show();

    CStatusPopupMotion& Motion() { return m_motion; }

signals:
    void LinkClicked();
    void Clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    CStatusPopupMotion m_motion;
};

} // namespace velodar
