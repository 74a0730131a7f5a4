#pragma once
// The notice text as a visitor's window shows it: a modeless window without
// owner that frees itself when closed. The text is the user's own and is
// written as HTML; links are not followed and nothing is fetched.
// Window thread only.

#include <QDialog>

class QTextBrowser;

namespace velodar {

class CNoticePreview : public QDialog {
public:
    explicit CNoticePreview(const QString& text);
    QTextBrowser* Browser() const { return m_browser; }

private:
    QTextBrowser* m_browser;
};

} // namespace velodar
