#pragma once
// The rules of the notice popup, without a web view: the page it renders,
// its countdown, and what becomes of each navigation the page asks for.
//
// The text is a visited server's HTML: hostile input. It is rendered from
// memory (never through a file), and after that first load no navigation
// happens inside the popup. Only a click of the user leaves it: a web link
// goes to the desktop's browser, a link of the program's own scheme to the
// program's link path. A program link cannot be held in a URL ("|" is no
// host character), so a script of the popup's own (not the page's: the
// page runs none) turns a trusted click on one into "vel:<token>:<the
// link, percent-encoded>"; the token is this popup's, so the page cannot
// forge such a navigation with a refresh or a form.

#include <functional>
#include <memory>
#include <string>

#include "ui/settings/DatabaseSteps.h"

namespace velodar {

inline constexpr const char* kNoticeCaption = "알림";
inline constexpr const char* kNoticeAutoCloseText = "자동 닫힘";
inline constexpr const char* kNoticeCloseText = "닫음";

enum class ENoticeNavigation {
    Load,         // the popup's own first load
    Refuse,       // nothing happens
    OpenBrowser,  // the desktop's browser with that address
    ProgramLink,  // the program's link path with the decoded link
};

struct CNoticeDecision {
    ENoticeNavigation action = ENoticeNavigation::Refuse;
    std::string target; // the address or the link text
};

class CNoticePopupPresenter {
public:
    static constexpr int kCountdownSeconds = 10;

    explicit CNoticePopupPresenter(std::string token);

    // The document the popup renders: "<html>" and the text with every
    // line break (CR LF) as "<br>".
    static std::string PageHtml(const std::string& text);
    // "%d초 후 자동으로 닫힙니다."
    static std::string CountdownText(int seconds);

    // The countdown: started at opening and whenever the auto-close box is
    // ticked again. Each tick of one second: true when the popup closes
    // now, else *label is the label's new text (9 down to 1 seconds).
    void StartCountdown() { m_ticks = 0; }
    bool Tick(std::string* label);
    int Ticks() const { return m_ticks; }

    // A navigation the page asks for. mainFrame false: a frame of the page;
    // linkClick: the user clicked a link (or the popup's own script did so
    // for a program link); userNewWindow: a link to a new window that the
    // user clicked.
    CNoticeDecision Navigation(const std::string& url, bool mainFrame, bool linkClick);
    CNoticeDecision NewWindow(const std::string& url, bool userInitiated) const;

    // The script that turns a trusted click on a program link into a
    // navigation that carries the link (runs in the popup's own world).
    std::string ClickScript() const;
    const std::string& Token() const { return m_token; }

private:
    CNoticeDecision WebLink(const std::string& url) const;

    std::string m_token;
    bool m_loaded = false;
    int m_ticks = 0;
};

// The popup's "자동 닫힘" setting (AutoCloseNote, default on), read as it
// opens and stored on every change, through a runner of held-file steps:
// while another process holds "registry.db" the popup waits for the read
// with its box disabled, and a change waits off the window thread. While
// one store waits, later changes only change what is stored next. The
// steps' ends need nothing of the popup: a change stored after the popup
// went is still stored.
class CAutoCloseSetting {
public:
    explicit CAutoCloseSetting(IDatabaseSteps& steps, int boundMs = kRegistryStepBoundMs);

    // `read` gets the value; held true when the registry stayed held past
    // the bound, and the value is then the default. It may run after the
    // caller is gone: guard what it touches.
    void Read(std::function<void(bool on, bool held)> read);
    // `notSaved` runs when the registry stayed held past the bound (the
    // change then holds for the popup only). Same care as for Read.
    void Store(bool on, std::function<void()> notSaved);

private:
    struct CWrites {
        int wanted = -1;
        bool writing = false;
    };
    static void Write(IDatabaseSteps& steps, int boundMs, std::shared_ptr<CWrites> writes,
                      std::function<void()> notSaved);

    IDatabaseSteps& m_steps;
    int m_boundMs;
    std::shared_ptr<CWrites> m_writes = std::make_shared<CWrites>();
};

} // namespace velodar
