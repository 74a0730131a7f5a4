#pragma once
// The notice popup ("알림"): a visited server's welcome text, or the preview
// of the user's own, rendered as HTML in a web view that trusts nothing of
// it. The view has a profile of its own that keeps nothing (no cookies of
// the service's pages, no disk cache), runs no script of the page, loads no
// plugin and no local file, and after rendering the text follows no
// navigation (see CNoticePopupPresenter). The text is handed over in
// memory; no file is written.
//
// Modeless, deletes itself when closed. It stays above the window that
// opened it (its parent's window), which is raised by a click or an
// activation; Enter and Escape close it wherever its focus is (its web
// view's own included). With "자동 닫힘" ticked (the
// AutoCloseNote setting, default on) it counts down and closes after ten
// seconds; clearing the box stops the count and stores the choice. The
// setting is read and stored through a runner of held-file steps: while
// another process holds "registry.db" the box waits disabled (and the
// countdown with it) and the popup answers.
// Window thread only.

#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "ui/notes/NoticePopupPresenter.h"

class QCheckBox;
class QLabel;
class QWebEngineProfile;
class QWebEngineView;

namespace velodar {

class CStripButton;
class CNoticeWebPage;
class CHeldFileSteps;

class CNoticePopupDlg : public QDialog {
public:
    // Where the links the user clicks go: a web address, a program link.
    using CLinkHandler = std::function<void(const std::string&)>;

    CNoticePopupDlg(const std::string& text, CLinkHandler onWebLink, CLinkHandler onProgramLink,
                 QWidget* parent = nullptr);
    ~CNoticePopupDlg() override;

    // The countdown's step (1000 ms; tests shorten it).
    void SetTickInterval(int ms) { m_timer.setInterval(ms); }
    QWebEngineView* View() const { return m_view; }
    QWebEngineProfile* Profile() const { return m_profile; }
    QLabel* CountdownLabel() const { return m_label; }
    QCheckBox* AutoCloseBox() const { return m_autoClose; }
    QTimer& Timer() { return m_timer; }
    const CNoticePopupPresenter& Presenter() const { return m_presenter; }

    // The runner every popup reads and stores its setting through: one
    // that outlives the popups (the main window's), so a change stored as a
    // popup closes is still stored. Without one each popup keeps its own.
    static void SetSettingSteps(IDatabaseSteps* steps);
    static IDatabaseSteps* SettingSteps();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnTick();
    void OnAutoClose(bool on);
    // The setting came (held: it stayed held, the default is shown).
    void ShowAutoClose(bool on, bool held);
    void Decide(const CNoticeDecision& decision);

    CNoticePopupPresenter m_presenter;
    CLinkHandler m_onWebLink;
    CLinkHandler m_onProgramLink;
    QWebEngineProfile* m_profile = nullptr;
    CNoticeWebPage* m_page = nullptr;
    QWebEngineView* m_view = nullptr;
    CStripButton* m_close = nullptr;
    QLabel* m_label = nullptr;
    QCheckBox* m_autoClose = nullptr;
    QTimer m_timer;
    std::unique_ptr<CHeldFileSteps> m_ownSteps;
    std::unique_ptr<CAutoCloseSetting> m_setting;

    friend class CNoticeWebPage;
};

// Creates and shows a notice popup (modeless; it frees itself). Web links
// go to the desktop's browser; program links to onProgramLink.
CNoticePopupDlg* ShowNoticePopup(const std::string& text, CNoticePopupDlg::CLinkHandler onProgramLink,
                              QWidget* parent = nullptr);

} // namespace velodar
