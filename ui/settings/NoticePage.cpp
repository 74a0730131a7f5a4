/*
 * Builds the notice page: a check box for whether visitors see the notice, a preview button and a
 * text edit whose typing is limited to kNoticeLimit. SetValues fills the controls and enables the
 * edit to match the check box. Values reads them back with CR LF line breaks, and OnPreview passes
 * that same text to the host. When loadValues is false, the constructor stops once the signals are
 * connected, so the page stays empty until SetValues is called.
 */
#include "ui/settings/NoticePage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "controls/skin/SkinButton.h"
#include "controls/skin/TypingLimit.h"
#include "platform/text/LineBreaks.h"
#include "ui/settings/SettingsButtons.h"
#include "ui/settings/SettingsHost.h"
#include "ui/settings/SettingsTexts.h"

namespace velodar {

CNoticePage::CNoticePage(ISettingsHost& host, QWidget* parent, bool loadValues)
    : QWidget(parent), m_host(host), m_show(new QCheckBox(QStringLiteral("접속자에게 공지내용 보여주기"), this)),
      m_text(new QPlainTextEdit(this)), m_preview(MakeSettingsButton(kChangeBitmap, QStringLiteral("미리 보기"), this)) {
    setObjectName(QStringLiteral("noticePage"));
    m_text->setObjectName(QStringLiteral("noticeText"));
    auto* label = new QLabel(QStringLiteral("내 서버의 소개글을 적어주세요 2000자 내로 설정할수 있습니다.\r\n(TEXT/HTML "
                                            "포멧에 맞게 작성해 주세요)"),
                             this);
    label->setWordWrap(true);
    auto* top = new QHBoxLayout;
    top->addWidget(m_show);
    top->addStretch();
    top->addWidget(m_preview);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(top);
    layout->addWidget(m_text, 1);

    // The limit is set before any values arrive, so it also holds for a page built only to be
    // measured.
    LimitTypedWireBytes(m_text, kNoticeLimit);
    connect(m_show, &QAbstractButton::clicked, this, &CNoticePage::OnShowNoticeClicked);
    connect(m_preview, &QAbstractButton::clicked, this, &CNoticePage::OnPreview);
    // A measuring copy returns here, so it never reads storage.
    if (!loadValues)
        return;

    SetValues(CSettingsPresenter::LoadNotice());
}

void CNoticePage::SetValues(const CNoticeValues& values) {
    m_show->setChecked(values.show);
    // Stored text has CR LF breaks, as Values writes it. The edit gets LF breaks, and Values turns
    // them back into CR LF.
    m_text->setPlainText(QString::fromStdString(LfLineBreaks(values.text)));
    // setChecked does not emit clicked, so the edit's enabled state is synced by hand here.
    OnShowNoticeClicked();
}

// A disabled edit keeps its text, so unchecking and checking again loses nothing.
void CNoticePage::OnShowNoticeClicked() { m_text->setEnabled(m_show->isChecked()); }

// Stored, sent and previewed with CR LF line breaks, as notes are: the
// visitor's popup shows each CR LF as a line break.
CNoticeValues CNoticePage::Values() const {
    return {m_show->isChecked(), CrLfLineBreaks(m_text->toPlainText().toStdString())};
}

void CNoticePage::OnPreview() {
    // An unchecked notice is not previewed; the user gets a message instead.
    if (!m_show->isChecked()) {
        m_host.ShowMessage(this, kPreviewNeedsCheckText);
        return;
    }
    // The preview gets the same CR LF text that a save would store.
    m_host.ShowNoticePreview(Values().text);
}

} // namespace velodar
