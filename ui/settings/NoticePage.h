#pragma once
// "공지 설정": whether visitors see the notice, its text (the edit is
// enabled only while they do) and a preview. Window thread only.

#include "ui/settings/SettingsPresenter.h"

#include <QWidget>

class QCheckBox;
class QPlainTextEdit;

namespace velodar {

class CSkinButton;
class ISettingsHost;

class CNoticePage : public QWidget {
public:
    // Without loadValues the page only has its controls (to be measured).
    explicit CNoticePage(ISettingsHost& host, QWidget* parent = nullptr, bool loadValues = true);

    CNoticeValues Values() const;
    // The stored values, read elsewhere.
    void SetValues(const CNoticeValues& values);
    void OnShowNoticeClicked();
    void OnPreview();

    QCheckBox* ShowNotice() const { return m_show; }
    QPlainTextEdit* Text() const { return m_text; }
    CSkinButton* PreviewButton() const { return m_preview; }

private:
    ISettingsHost& m_host;
    QCheckBox* m_show;
    QPlainTextEdit* m_text;
    CSkinButton* m_preview;
};

} // namespace velodar
