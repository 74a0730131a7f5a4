#pragma once
// Page 2 of the main window: the file search. The user types search words,
// may limit the search to one extension, searches every online server and
// sees the answers arrive as rows; the rows sort by any column (also after
// each search, by the chosen column), and the commands on them download,
// browse the owner's server, copy links and open the friend, deny and note
// dialogs. A thin shell over CSearchPresenter; window thread only.

#include "controls/skin/JpegBitmap.h"
#include "ui/main/Page.h"
#include "ui/main/SearchReports.h"
#include "ui/search/SearchPresenter.h"
#include "ui/search/SearchResultModel.h"

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QMenu;

namespace velodar {

class CFlatEdit;
class CHeldFileSteps;
class CHistoryComboBox;
class CHtmlStatic;
class CListCtrlEx;
class CShadedProgressCtrl;
class CSkinButton;

class CFindFileDlg : public CPage, public ISearchReports, private ISearchUi {
    Q_OBJECT
public:
    // ui: where boxes, the question and the clipboard go; the page itself
    // when null.
    explicit CFindFileDlg(IPageHost& host, ISearchUi* ui = nullptr, QWidget* parent = nullptr);
    ~CFindFileDlg() override;

    // ISearchReports (from the bridge, window thread)
    void OnSearchClear() override;
    void OnSearchingMode(bool searching) override;
    void OnSearchProgress(int percent) override;
    void OnSearchResults(const std::vector<CSearchHit>& hits, const CSearchTime& arrived) override;
    void OnSearchAutoSort(int sortChoice) override;

    // The buttons' and the menu's commands.
    void OnSearch();
    void OnCancel();
    void ClearResults();
    void SortByColumn(int column);
    void DownloadSelected();
    void ConnectSelected();
    // The menu as it would be shown now (built here, shown by the caller);
    // each action carries its command id as data.
    std::unique_ptr<QMenu> BuildMenu(bool rowUnderClick);
    void RunCommand(int command);
    // The link label's command ("FINDINGWORD").
    void OnLinkCommand(const QString& command);
    // The extension history with the current text added, into the profile.
    void SaveHistory();

    bool Searching() const { return m_searching; }
    // The direction the next sort of the column takes.
    bool NextSortAscending(int column) const { return !m_ascending[static_cast<size_t>(column)]; }

    CSearchPresenter& Presenter() { return m_presenter; }
    CSearchResultModel& Model() { return m_model; }
    CListCtrlEx* List() const { return m_list; }
    CFlatEdit* WordsEdit() const { return m_words; }
    CSkinButton* SearchButton() const { return m_search; }
    CSkinButton* CancelButton() const { return m_cancel; }
    QCheckBox* ExtCheck() const { return m_extCheck; }
    CHistoryComboBox* ExtCombo() const { return m_ext; }
    QCheckBox* AutoSortCheck() const { return m_autoSort; }
    QComboBox* SortChoice() const { return m_sortChoice; }
    CShadedProgressCtrl* Progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void ShowMessage(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    void CopyText(const std::string& text) override;

    void Layout();
    void SetSearchingMode(bool searching);
    // The selected rows in list order (copies).
    std::vector<CSearchRow> SelectedRows() const;

    CSearchPresenter m_presenter;
    // The automatic sort's settings wait off the window thread while
    // another process holds "registry.db".
    std::unique_ptr<CHeldFileSteps> m_steps;
    CSearchResultModel m_model;
    CHtmlStatic* m_title = nullptr;
    CHtmlStatic* m_link = nullptr;
    CFlatEdit* m_words = nullptr;
    CSkinButton* m_search = nullptr;
    CSkinButton* m_cancel = nullptr;
    QCheckBox* m_extCheck = nullptr;
    CHistoryComboBox* m_ext = nullptr;
    QCheckBox* m_autoSort = nullptr;
    QComboBox* m_sortChoice = nullptr;
    CSkinButton* m_help = nullptr;
    CSkinButton* m_download = nullptr;
    CSkinButton* m_connect = nullptr;
    CSkinButton* m_clear = nullptr;
    CShadedProgressCtrl* m_progress = nullptr;
    CListCtrlEx* m_list = nullptr;
    CJpegBitmap m_band;
    bool m_searching = false;
    // One direction per column, shared by every sort of the page; each sort
    // flips it first, so the first sort of a column is ascending.
    std::array<bool, SEARCH_COLUMNS> m_ascending{};
};

} // namespace velodar
