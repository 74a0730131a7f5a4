#pragma once
// The rules of the service's web windows that need no browser: where a new
// window goes, what a word of the home page's status line does, the status
// line's texts, the web page window's size, the login form and the
// program-link address the injected script produces.
// No state; any thread.

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QUrl>

#include <string>

namespace velodar {

// Where a window that a service page opens goes.
enum class ENewWindow {
    Popup,    // the board and point-purchase pages: the modal web popup
    Desktop,  // any other http or https page: the desktop's browser
    Refused,  // anything else (file:, javascript:, data:, the program's scheme...)
};
ENewWindow NewWindowTarget(const QUrl& url);

// What a word of an "APP:" link of the status line does. Exact comparison:
// "start" is no command.
enum class EStatusCommand { None, Connect, Disconnect, OpenLogFolder, OpenSettings, RefreshPoints };
EStatusCommand StatusCommand(const QString& word, bool loggedIn);

// Logged before the point refresh.
inline constexpr const char* kRefreshPointText = "포인트정보를 갱신합니다. 상태바의 현재 포인트를 확인하세요.";

// The status line's HTML for connection state 0 (not connected), 1
// (connected) or 2 (connecting); empty for any other.
QString HomeStatusText(int state);

// The web page window: 810 x 550 for mode 0 (help pages), 550 x 500 for any
// other (user boards).
QSize WebPageWindowSize(int mode);
// Its caption for a page title.
QString WebPageCaption(const QString& title);

// The service's address of a web path (the web host setting before it).
QUrl ServiceUrl(const char* webPath);

// The body of the web site's login form: "userid=...&userpw=...", each value
// percent-encoded from its wire (CP949) bytes, UTF-8 when it has none.
QByteArray LoginFormBody(const std::string& userId, const std::string& password);

// Web paths of the service.
inline constexpr const char* kHomeWebPath = "/";
inline constexpr const char* kHelpWebPath = "/help/menual1.php";
inline constexpr const char* kLoginWebPath = "/loginProc.php";
inline constexpr const char* kAdvertWebPath = "/adv/adv.html";

// The scheme of the addresses the injected script makes of a click on a
// program link ("vel://|...|/" cannot be held by a URL): "vel:" followed by
// the percent-encoded link text.
inline constexpr const char* kProgramLinkScheme = "vel";
// The link text of such an address; empty when it is none.
QByteArray ProgramLinkText(const QUrl& url);
// Whether a link target is one of the program's links ("vel://", any case).
bool IsProgramLinkTarget(const QString& href);

} // namespace velodar
