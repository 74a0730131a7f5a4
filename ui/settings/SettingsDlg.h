#pragma once
// "환경 설정": the modal settings dialog with its four pages. A page is
// built (and loads its values) the first time it is shown; OK saves only
// the pages that were shown (CSettingsPresenter::SaveShown), then the
// engine's copies of the settings are reloaded. A text the settings cannot
// keep is refused with a message, its page comes forward and nothing is
// saved. Cancel and the close box save nothing; folder and rights changes
// are stored when made. Window thread only.

#include "ui/settings/SettingsPresenter.h"

#include <QDialog>

#include <array>

class QTabWidget;

namespace velodar {

class CAppCore;
class CConnectionPage;
class CEssentialPage;
class CLinkStatic;
class CNoticePage;
class CSkinButton;
class CTransferPage;
class ISettingsHost;

class CSettingsDlg : public QDialog {
public:
    // startPage: the page shown first (0..3).
    CSettingsDlg(CAppCore* core, ISettingsHost& host, int startPage = 0, QWidget* parent = nullptr);
    ~CSettingsDlg() override;

    CSettingsPresenter& Presenter() { return m_presenter; }
    QTabWidget* Tabs() const { return m_tabs; }
    // Null while the page was never shown.
    CEssentialPage* Essential() const { return m_essential; }
    CConnectionPage* Connection() const { return m_connection; }
    CTransferPage* Transfer() const { return m_transfer; }
    CNoticePage* Notice() const { return m_notice; }
    CSkinButton* OkButton() const { return m_ok; }
    CSkinButton* CancelButton() const { return m_cancel; }
    CLinkStatic* ManualLink() const { return m_link; }

public slots:
    void accept() override;

private:
    // The smallest size holds every page whole.
    void HoldEveryPage();
    void EnsurePage(int index);

    CAppCore* m_core;
    ISettingsHost& m_host;
    CSettingsPresenter m_presenter;
    QTabWidget* m_tabs;
    std::array<QWidget*, 4> m_holders{};
    CEssentialPage* m_essential = nullptr;
    CConnectionPage* m_connection = nullptr;
    CTransferPage* m_transfer = nullptr;
    CNoticePage* m_notice = nullptr;
    CLinkStatic* m_link;
    CSkinButton* m_ok;
    CSkinButton* m_cancel;
};

} // namespace velodar
