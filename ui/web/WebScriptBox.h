#pragma once
// The script boxes of one page (alert, confirm, prompt) as the program's
// own: a small non-modal box over the page, captioned with the
// application's title, the page's text as plain text, Korean buttons.
//
// The page's renderer waits for a box's answer; the program does not, and
// no event loop of the program runs under the box: the box is shown and
// Ask returns, and its answer is handed to the page when it is given. So a
// dialog of the program that opened before the box (the login, the exit
// question, the settings, a file picker) returns and acts the moment the
// person closes it, whether the box is still up or not.
//
// A page asks through its box script (BoxScript), put on each of its
// documents: the page's alert, confirm and prompt become a request on the
// program's box scheme, which the renderer waits for and the scheme's
// handler (AnswerScriptBoxes) answers once the box is. The request names
// the page by a token of its own, so a box stands over the page that asked,
// and carries the script's mark (kMarkHeader): a navigation, a frame or a
// picture that names the scheme gets nothing, and the page's own scripts
// cannot learn the token from what the box script calls.
// What reaches the engine's own dialog call instead (a frame the script is
// not on yet) is answered at once: an alert is shown without the page
// waiting for it, a confirm or a prompt is cancelled.
//
// One box at a time per page (a second is answered at once); more than
// CScriptBoxRule::kMaxBoxes boxes within its ten seconds, and the page is
// answered at once from then on (CScriptBoxRule),
// with one line in the event log, until the person next clicks or types on
// it. A page whose boxes are not shown (the advert), or whose window is not
// shown (a closed web page window), has every box answered at once and
// says nothing.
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

class QWebEnginePage;
class QWebEngineProfile;
class QWidget;

namespace velodar {

class CWebScriptBox : public QObject {
    Q_OBJECT
public:
    enum class EKind { Alert, Confirm, Prompt };
    // The person's answer: accepted, and a prompt's text.
    using FAnswer = std::function<void(bool accepted, const QString& value)>;

    // The boxes of `page` (the object is its child).
    explicit CWebScriptBox(QWebEnginePage* page);
    ~CWebScriptBox() override;

    void SetShown(bool shown) { m_shown = shown; }
    // The page's box: answer is called once, at once when the box is not
    // shown, else when the person answers it or it is ended. Never waits.
    void Ask(EKind kind, const QString& text, const QString& offered, FAnswer answer);
    // Ends the open box, if any, as cancelled.
    void End();
    // The same, only while the box shown as `serial` is up.
    void EndAsked(int serial);
    // The number of the box shown last.
    int Serial() const { return m_serial; }
    bool Open() const { return m_box != nullptr; }
    QDialog* Box() const { return m_box; }
    // The script that makes the page's boxes ask through the box scheme.
    QString BoxScript() const;

    // Where the line of a page that asks too often goes (the event log).
    static void SetLog(std::function<void(const std::string&)> log);
    // Ends the open box of every page (logging out).
    static void EndAll();
    // The page's boxes whose token a request names; null for none.
    static CWebScriptBox* ForToken(const QString& token);

    static constexpr const char* kTooOftenText =
        "너무 자주 뜨는 웹 페이지의 알림 창을 막았습니다.";
    // The longest page text a box shows.
    static constexpr int kMaxTextLength = 1000;
    // The scheme a page's box script asks on, and the header its requests
    // carry (a picture, a frame or a navigation cannot carry one).
    static constexpr const char* kScheme = "velodar-box";
    static constexpr const char* kMarkHeader = "X-Velodar-Box";
    // How far below the top of its page a box stands, at most.
    static constexpr int kBoxTopMargin = 40;
    // What a window manager's frame adds around a box (a guess: the frame
    // is known only once the box is up), and the room left between a box
    // and a window it keeps clear of.
    static constexpr int kTitleRoom = 30;
    static constexpr int kFrameRoom = 4;
    static constexpr int kGap = 8;

signals:
    // The open box has been answered or ended.
    void closed();

private:
    QWidget* BoxParent() const;
    void Place(QDialog* box) const;
    void Finish(bool accepted, const QString& value);

    QWebEnginePage* m_page;
    QString m_token;
    CScriptBoxRule m_rule;
    bool m_shown = true;
    QPointer<QDialog> m_box;
    FAnswer m_answer;
    int m_serial = 0;
};

// Makes the box scheme known to the web engine; with the program's own
// scheme, before the first web profile of the process. Idempotent.
void RegisterScriptBoxScheme();
// The profile's pages' box requests are answered by their boxes.
void AnswerScriptBoxes(QWebEngineProfile* profile);

// The text of the web engine's "leave this page?" question (a page's
// onbeforeunload), as the engine asks it.
QString LeavePageQuestion();

} // namespace velodar
