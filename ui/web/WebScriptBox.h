#pragma once
// The script boxes of one page (alert, confirm, prompt) as the program's
// own: a small non-modal box over the page's window, captioned with the
// application's title, the page's text as plain text, Korean buttons.
//
// The web engine asks for a box's answer synchronously; the page's
// renderer waits for it, the program does not: the box is non-modal and a
// local event loop runs every window of the program until the box is
// answered or ended. One box at a time per page (a second is answered at
// once); a page that asks too often is answered at once from then on
// (CScriptBoxRule), with one line in the event log, until the person next
// clicks or types on it. A page whose boxes are not shown (the advert), or
// whose window is not shown (a closed web page window), has every box
// answered at once and says nothing.
//
// A box answered at once, or ended, is an alert dismissed, a confirm's
// "no" and an empty prompt.
// Window thread only.

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>

#include "ui/web/ScriptBoxRule.h"

class QEventLoop;
class QWebEnginePage;
class QWidget;

namespace velodar {

class CWebScriptBox : public QObject {
    Q_OBJECT
public:
    enum class EKind { Alert, Confirm, Prompt };

    // The boxes of `page` (the object is its child).
    explicit CWebScriptBox(QWebEnginePage* page);
    ~CWebScriptBox() override;

    void SetShown(bool shown) { m_shown = shown; }
    // The page's box: true when it was accepted; a prompt's text in *value.
    bool Ask(EKind kind, const QString& text, QString* value);
    // Ends the open box, if any, as cancelled.
    void End();
    bool Open() const { return m_box != nullptr; }
    QDialog* Box() const { return m_box; }

    // Where the line of a page that asks too often goes (the event log).
    static void SetLog(std::function<void(const std::string&)> log);
    // Ends the open box of every page (logging out).
    static void EndAll();

    static constexpr const char* kTooOftenText =
        "너무 자주 뜨는 웹 페이지의 알림 창을 막았습니다.";
    // The longest page text a box shows.
    static constexpr int kMaxTextLength = 1000;

signals:
    // The open box has been answered or ended and its wait has returned.
    void closed();

private:
    QWidget* BoxParent() const;

    QWebEnginePage* m_page;
    CScriptBoxRule m_rule;
    bool m_shown = true;
    QPointer<QDialog> m_box;
};

// The text of the web engine's "leave this page?" question (a page's
// onbeforeunload), as the engine asks it.
QString LeavePageQuestion();

} // namespace velodar
