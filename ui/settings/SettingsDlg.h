#pragma once
// "환경 설정": the modal settings dialog with its four pages. A page is
// built (and loads its values) the first time it is shown; OK saves only
// the pages that were shown (CSettingsPresenter::SaveShown), then the
// engine's copies of the settings are reloaded. A text the settings cannot
// keep is refused with a message, its page comes forward and nothing is
// saved. Cancel and the close box save nothing; folder and rights changes
// are stored when made. Window thread only.
//
// Every read and write of the settings and the shared folders is a step of
// the dialog's runner (CHeldFileSteps): tried at once, and while another
// process holds "registry.db" or "velodar.dat" again off the window thread,
// for at most that file's bound. Meanwhile the page that waits is disabled,
// OK too, and the dialog shows the busy cursor; a save that waits disables
// every page and Cancel; Cancel while a folder or rights change waits asks
// before it gives the change up. A page whose values could not be read says so, stays disabled
// and saves nothing (shown again, it reads them again), and OK stays
// disabled while a shown page lacks its values; a save that could not be
// written says so and the dialog stays open. OK refuses a download folder
// that cannot be written.

#include "ui/settings/SettingsPresenter.h"

#include <QDialog>

#include <array>
#include <memory>

class QTabWidget;

namespace velodar {

class CAppCore;
class CBusySteps;
class CConnectionPage;
class CHeldFileSteps;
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

    // A read or write of this dialog waits for a file another process holds.
    bool Waiting() const;
    // The page's values have come (a page shown whose read failed has not).
    bool PageLoaded(int index) const { return index >= 0 && index < 4 && m_loaded[index]; }

public slots:
    void accept() override;
    void reject() override;

private:
    // The page's values, read as a step.
    void LoadPage(int index);
    template <typename Values, typename Page>
    void LoadInto(int index, Page* page, Values (*load)());
    // OK and Cancel as the waits and the pages' values allow.
    void UpdateButtons();
    bool ChangesWaiting() const;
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
    std::array<bool, 4> m_loaded{};
    std::array<bool, 4> m_unread{}; // its read failed: read again when shown
    bool m_saving = false;
    // The parts' steps, then the runner, which goes first (its ends use them).
    std::array<std::unique_ptr<CBusySteps>, 4> m_pageSteps;
    std::unique_ptr<CBusySteps> m_saveSteps;
    std::unique_ptr<CHeldFileSteps> m_steps;
};

} // namespace velodar
