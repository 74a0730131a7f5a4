#pragma once
// The splash picture shown while the start-up reachability probe runs. It
// polls the probe every 500 ms without waiting, so the window thread keeps
// running (and the link hand-over keeps listening) the whole time, and the
// probe's end makes it look at once instead of at its next poll; when the
// probe has ended the results are set and exec() returns 1. Only the probe
// ends it: Enter, Escape, the close box and the window manager's close do
// nothing. The picture is frameless and can be dragged anywhere. The port
// to probe is read off the window thread while another process holds
// "registry.db"; a hold past the registry's wait is said in a box, and the
// start goes on unprobed (unanswered).
//
// Window thread only.

#include "controls/skin/JpegBitmap.h"
#include "ui/login/SplashProbe.h"

#include <QDialog>
#include <QPoint>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>

namespace velodar {

class CHeldFileSteps;
class IUserQuestions;

class CSplashDlg : public QDialog {
    Q_OBJECT
public:
    // Size of the window when the picture is missing.
    static constexpr int kFallbackWidth = 400;
    static constexpr int kFallbackHeight = 250;

    // The probe's server: the list host and its probe port (the core's
    // CServiceEndpoints listHost and probePort). The probed port comes from
    // the settings (CSplashProbe::PortFromSettings) when the dialog opens.
    // steps: where the port is read; the dialog's own runner when null.
    CSplashDlg(const std::string& serverHost, uint16_t serverPort, QWidget* parent = nullptr,
               IUserQuestions* questions = nullptr, IDatabaseSteps* steps = nullptr);
    ~CSplashDlg() override;

    const CSplashProbe& Probe() const { return m_probe; }
    bool PollTimerActive() const { return m_timer.isActive(); }
    QTimer& PollTimer() { return m_timer; }
    const CJpegBitmap& Picture() const { return m_picture; }

public slots:
    // Refused: only the probe's end closes the splash.
    void reject() override;
    void accept() override;

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void OnPollTimer();
    void StartProbe(bool read, uint16_t port);

    std::string m_serverHost;
    uint16_t m_serverPort;
    IUserQuestions* m_questions;
    std::unique_ptr<CHeldFileSteps> m_ownSteps;
    IDatabaseSteps* m_steps = nullptr;
    CSplashProbe m_probe;
    CJpegBitmap m_picture;
    QTimer m_timer;
    bool m_ending = false;
    bool m_portAsked = false;
    bool m_dragging = false;
    QPoint m_dragOffset;
};

} // namespace velodar
