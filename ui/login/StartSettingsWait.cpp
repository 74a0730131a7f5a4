#include "ui/login/StartSettingsWait.h"

#include <QEventLoop>

#include "platform/registry/Registry.h"
#include "ui/login/LoginTexts.h"
#include "ui/login/LoginWaitDlg.h"
#include "ui/settings/HeldFileSteps.h"

namespace velodar {

CStartSettingsWait::CStartSettingsWait(const char* waitText)
    : m_steps(std::make_unique<CHeldFileSteps>(&m_context)), m_waitText(waitText ? waitText : kStartRegistryWaitText) {
    m_steps->onWaitingChanged = [this](bool waiting) {
        if (waiting) {
            if (!m_window) {
                m_window = std::make_unique<CLoginWaitDlg>();
                m_window->SetText(QString::fromUtf8(m_waitText));
            }
            m_window->ShowWait();
        } else if (m_window) {
            m_window->Finish();
        }
    };
}

CStartSettingsWait::~CStartSettingsWait() {
    // The worker's tries end first: nothing is delivered to a window that went.
    m_steps.reset();
}

bool CStartSettingsWait::Read(const std::function<void()>& read, int boundMs) {
    // The end may come after a close of the window ended this wait: it
    // finds the loop gone then.
    struct CEnd {
        bool ended = false;
        bool ok = false;
        QEventLoop* loop = nullptr;
    };
    auto end = std::make_shared<CEnd>();
    QEventLoop loop;
    end->loop = &loop;
    m_steps->Run(read, boundMs >= 0 ? boundMs : CRegistry::kBusyTimeoutMs, [end](bool readWhole) {
        end->ended = true;
        end->ok = readWhole;
        if (end->loop)
            end->loop->quit();
    });
    if (!end->ended) {
        // The window's close box gives up the wait, as its bound would.
        if (m_window)
            QObject::connect(m_window.get(), &CLoginWaitDlg::cancelled, &loop, &QEventLoop::quit);
        loop.exec();
    }
    end->loop = nullptr;
    return end->ended && end->ok;
}

CLoginWaitDlg* CStartSettingsWait::Window() const {
    return m_window && m_window->IsShown() ? m_window.get() : nullptr;
}

} // namespace velodar
