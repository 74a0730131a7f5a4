#include "ui/web/WebRules.h"

#include "engine/update/UpdateVersions.h"
#include "platform/sync/HeldFileWait.h"
#include "platform/text/Cp949.h"

namespace velodar {

// The scheme is lowercased before the check, so "HTTPS" passes. The popup test is a substring
// match on the fully encoded text, so a page name matches in the path, query or fragment alike.
ENewWindow NewWindowTarget(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return ENewWindow::Refused;
    const QString text = url.toString(QUrl::FullyEncoded);
    if (text.contains(QLatin1String("perboard_app.php")) || text.contains(QLatin1String("pointbuy_step2_")))
        return ENewWindow::Popup;
    return ENewWindow::Desktop;
}

EStatusCommand StatusCommand(const QString& word, bool loggedIn) {
    if (word == QLatin1String("START"))
        return EStatusCommand::Connect;
    if (word == QLatin1String("STOP"))
        return EStatusCommand::Disconnect;
    if (word == QLatin1String("LOG"))
        return EStatusCommand::OpenLogFolder;
    if (word == QLatin1String("CONFIG"))
        return EStatusCommand::OpenSettings;
    // REFRESHPOINT acts only when logged in; otherwise it gives None, like an unknown word.
    if (word == QLatin1String("REFRESHPOINT"))
        return loggedIn ? EStatusCommand::RefreshPoints : EStatusCommand::None;
    return EStatusCommand::None;
}

QString HomeStatusText(int state) {
    switch (state) {
    case 0:
        return QString::fromUtf8(
            "<A HREF=APP:START><font color=\"#000000\" ><b>★서버에 연결해야 사용하실 수 있습니다.</B></font></A>"
            "   <A HREF=APP:START><font color=\"#ff00ff\" size=\"+5\"><b>[서버 연결]</b></font></A>  "
            "<A HREF=APP:CONFIG><font color=\"#0033dd\" size=\"+5\"><b>환경 설정</b></font></A> "
            "<A HREF=APP:LOG><font color=\"#0033dd\" size=\"+5\"><b>로그보기</b></font></A>");
    case 1:
        return QString::fromUtf8(
            "<font color=\"#000000\"><B>서버에 연결되었습니다.</B> 서비스를 사용하실수 있습니다.</font>"
            "   <A HREF=APP:STOP><font color=\"#0033FF\"><b>접속종료</b></font></A>"
            "   <A HREF=APP:LOG><font color=\"#0033dd\" size=\"+5\"><b>로그보기</b></font></A>"
            "   <A HREF=APP:REFRESHPOINT><font color=\"#0033dd\" size=\"+5\"><b>포인트 정보 갱신</b></font></A>");
    case 2:
        return QString::fromUtf8(
            "<font color=\"#000000\"><B>현재 접속 시도 중입니다. 잠시만 기다려 주십시오.</B></font>");
    default:
        return {};
    }
}

QSize WebPageWindowSize(int mode) { return mode == 0 ? QSize(810, 550) : QSize(550, 500); }

QString WebPageCaption(const QString& title) { return QString::fromUtf8("벨로다 - %1").arg(title); }

QUrl ServiceUrl(const char* webPath) {
    // Called by the windows on their thread: the web host as last read
    // while another process holds the settings file, never a wait for it.
    CHeldFileTry held;
    return QUrl(QString::fromStdString(WebHostUrl(webPath)));
}

namespace {

QByteArray FormValue(const std::string& text) {
    std::string wire;
    // A text with no CP949 form is sent as its UTF-8 bytes. Either way the bytes are
    // percent-encoded, so an "&" or "=" inside a value cannot split the form.
    if (!Utf8ToCp949(text, &wire))
        wire = text;
    return QByteArray::fromStdString(wire).toPercentEncoding();
}

} // namespace

QByteArray LoginFormBody(const std::string& userId, const std::string& password) {
    return "userid=" + FormValue(userId) + "&userpw=" + FormValue(password);
}

QByteArray ProgramLinkText(const QUrl& url) {
    if (url.scheme() != QLatin1String(kProgramLinkScheme))
        return {};
    const QByteArray text = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return IsProgramLinkTarget(QString::fromUtf8(text)) ? text : QByteArray();
}

bool IsProgramLinkTarget(const QString& href) { return href.startsWith(QLatin1String("vel://"), Qt::CaseInsensitive); }

} // namespace velodar
