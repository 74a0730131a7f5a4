#include "ui/settings/NoticePreview.h"

#include <QTextBrowser>
#include <QVBoxLayout>

namespace velodar {

namespace {

// Shows what the text holds, and never loads a page, a picture or a link.
class CClosedBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

} // namespace

CNoticePreview::CNoticePreview(const QString& text) : QDialog(nullptr), m_browser(new CClosedBrowser(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("공지사항"));
    setObjectName(QStringLiteral("noticePreview"));
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    m_browser->setHtml(text);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(360, 260);
}

} // namespace velodar
