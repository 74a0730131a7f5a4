/*
 * Runs the splash dialog. The constructor sizes the window to the picture and sets up a poll
 * timer. The first show starts that timer and asks the steps for the probe port, and the port's
 * arrival starts the probe. Each poll, from the timer or posted by the probe's end, checks the
 * probe; once it has ended, the dialog marks itself ending and closes with 1. Until then m_ending
 * keeps reject, accept and close from ending it.
 */
#include "ui/login/SplashDlg.h"

#include "controls/skin/AppMessageBox.h"
#include "ui/login/LoginTexts.h"
#include "ui/settings/HeldFileSteps.h"
#include "ui/settings/SettingsTexts.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace velodar {

CSplashDlg::CSplashDlg(const std::string& serverHost, uint16_t serverPort, QWidget* parent,
                       IUserQuestions* questions, IDatabaseSteps* steps)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_serverHost(serverHost),
      m_serverPort(serverPort),
      m_questions(questions),
      m_steps(steps) {
    // Without given steps the dialog owns a CHeldFileSteps parented to itself, and m_steps points
    // into that owned object.
    if (!m_steps) {
        m_ownSteps = std::make_unique<CHeldFileSteps>(this);
        m_steps = m_ownSteps.get();
    }
    m_picture.LoadFromResource(kSplashPictureId, QStringLiteral("JPG"));
    // A missing picture gives a black 400 by 250 window, filled in paintEvent.
    if (m_picture.IsNull())
        setFixedSize(kFallbackWidth, kFallbackHeight);
    else
        setFixedSize(m_picture.Size());
    move(0, 0);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer.setObjectName(QString::number(kSplashProbeTimerId));
    m_timer.setInterval(kSplashProbeTickMs);
    connect(&m_timer, &QTimer::timeout, this, &CSplashDlg::OnPollTimer);
}

CSplashDlg::~CSplashDlg() = default;

void CSplashDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // m_portAsked keeps a later show, after a hide, from reading the port a second time.
    if (!m_portAsked) {
        m_portAsked = true;
        m_timer.start();
        CSplashProbe::ReadPort(*m_steps, [this](bool read, uint16_t port) { StartProbe(read, port); });
    }
}

void CSplashDlg::StartProbe(bool read, uint16_t port) {
    // A read that outlasted the registry's wait arrives with port 0, so after the message the
    // probe starts nothing and the next poll ends it unanswered.
    if (!read)
        ShowAppMessage(this, QString::fromUtf8(kRegistryHeldProbePortText));
    // Called from the probe's thread: the look is posted to this one.
    // The probe ends (and is joined) before this dialog goes.
    m_probe.Start(port, m_serverHost, m_serverPort, m_questions,
                  [this] { QMetaObject::invokeMethod(this, &CSplashDlg::OnPollTimer, Qt::QueuedConnection); });
}

void CSplashDlg::OnPollTimer() {
    // After m_ending is set, a poll still queued or ticking returns here without calling done a
    // second time.
    if (m_ending || !m_probe.Poll())
        return;
    m_timer.stop();
    m_ending = true;
    done(1);
}

void CSplashDlg::reject() {
    if (m_ending)
        QDialog::reject();
}

void CSplashDlg::accept() {
    // Enter's default button, should one ever be added, ends nothing either.
    if (m_ending)
        QDialog::accept();
}

void CSplashDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_picture.IsNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(QPoint(0, 0), m_picture.Image());
}

void CSplashDlg::closeEvent(QCloseEvent* e) {
    if (!m_ending) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void CSplashDlg::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        e->accept();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

void CSplashDlg::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(e);
        return;
    }
    // The window manager moves the window where it can (Wayland allows no
    // other way); elsewhere the window follows the mouse itself.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    m_dragging = true;
    // The offset from the frame's corner keeps the grabbed point under the cursor; mouseMoveEvent
    // subtracts it again.
    m_dragOffset = e->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CSplashDlg::mouseMoveEvent(QMouseEvent* e) {
    if (m_dragging && (e->buttons() & Qt::LeftButton))
        move(e->globalPosition().toPoint() - m_dragOffset);
    else
        QDialog::mouseMoveEvent(e);
}

void CSplashDlg::mouseReleaseEvent(QMouseEvent* e) {
    m_dragging = false;
    QDialog::mouseReleaseEvent(e);
}

} // namespace velodar
