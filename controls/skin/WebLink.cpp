/*
 * Opens label links only after IsOpenable accepts them, through a replaceable opener held in a
 * function-local static. When no opener is set, QDesktopServices opens the URL. Open maps the
 * outcome onto kLinkOpened or kLinkNoAssociation, and HyperlinkErrorText gives the Korean text for
 * these and other numbered codes.
 */
#include "controls/skin/WebLink.h"

#include <QDesktopServices>
#include <QUrl>

namespace velodar {

namespace {
WebLink::Opener& CurrentOpener() {
    static WebLink::Opener opener;
    return opener;
}
} // namespace

void WebLink::SetOpener(Opener opener) { CurrentOpener() = std::move(opener); }

bool WebLink::IsOpenable(const QString& link) {
    // StrictMode rejects malformed input instead of repairing it. A URL without a host, such as
    // "http:foo", is refused as well.
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

int WebLink::Open(const QString& link) {
    if (!IsOpenable(link))
        return kLinkNoAssociation;
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    // An empty std::function tests false, so after SetOpener is given an empty opener, the desktop
    // service is used again.
    const bool opened = CurrentOpener() ? CurrentOpener()(url) : QDesktopServices::openUrl(url);
    return opened ? kLinkOpened : kLinkNoAssociation;
}

QString HyperlinkErrorText(int code) {
    switch (code) {
    case 0: return QStringLiteral("시스템의 메모리나 자원이\n부족합니다.");
    case 2: return QStringLiteral("지정한 파일을 찾을 수 없습니다.");
    case 3: return QStringLiteral("지정한 경로를 찾을 수 없습니다.");
    case 5: return QStringLiteral("지정한 파일에 대한 접근이\n거부되었습니다.");
    case 8: return QStringLiteral("작업을 마칠 메모리가 부족합니다.");
    case 11: return QStringLiteral("실행 파일이 올바르지 않습니다.");
    case 26: return QStringLiteral("공유 위반이 일어났습니다.");
    case 27: return QStringLiteral("파일 연결이 불완전하거나\n올바르지 않습니다.");
    case 28: return QStringLiteral("DDE 요청의 시간이 지나\n작업을 마치지 못했습니다.");
    case 29: return QStringLiteral("DDE 작업이 실패했습니다.");
    case 30: return QStringLiteral("다른 DDE 작업을 처리하는 중이라\n작업을 마치지 못했습니다.");
    case 31: return QStringLiteral("이 주소를 열 수 있는 프로그램(웹 브라우저)이 없습니다.");
    case 32: return QStringLiteral("지정한 라이브러리를 찾을 수 없습니다.");
    // Any code not in the table, for example 40, gets the generic text with its number filled in.
    default: return QStringLiteral("알 수 없는 오류(%1)가 일어났습니다.").arg(code);
    }
}

} // namespace velodar
