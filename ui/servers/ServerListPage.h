#pragma once
// Page 1 of the main window: the online servers of one channel, by
// category, optionally only those that share. A thin shell over
// CServerListPresenter; window thread only.

#include "controls/skin/JpegBitmap.h"
#include "ui/main/Page.h"
#include "ui/servers/ServerListModel.h"
#include "ui/servers/ServerListPresenter.h"
#include "ui/settings/HeldFileSteps.h"

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QMenu;
class QTreeView;

namespace velodar {

class CHtmlStatic;
class CIconListBox;
class CSkinButton;

class CServerListDlg : public CPage, private IServerListUi {
    Q_OBJECT
public:
    // ui: where the question and the clipboard go; the page itself when null.
    explicit CServerListDlg(IPageHost& host, IServerListUi* ui = nullptr, QWidget* parent = nullptr);
    ~CServerListDlg() override;

    // The captions, the totals and the rows again (the last page of a new
    // list has arrived). They are made off the window thread and shown
    // when they come, in place.
    void Refresh();
    // The user's choices, as the widgets would make them; the rows (and
    // the captions) follow as after Refresh.
    void SelectChannel(int channel);
    void SelectCategory(int category);
    void SetShareOnly(bool on);
    // Rows asked for and not shown yet.
    bool RowsPending() const { return m_shownSerial != m_serial; }

    // The menu as it would be shown now (built here, shown by the caller);
    // each action carries its command id as data.
    std::unique_ptr<QMenu> BuildMenu(bool rowUnderClick);
    void RunCommand(int command);
    // A click on a column header: that column's direction flips, then the
    // rows are sorted by it.
    void SortByColumn(int column);
    // The first selected row's user ID ("" for none).
    std::string FirstSelectedUserId() const;
    std::string UserIdOfRow(int row) const;

    CServerListPresenter& Presenter() { return m_presenter; }
    CServerListModel& Model() { return m_model; }
    QTreeView* List() const { return m_list; }
    CIconListBox* Categories() const { return m_categories; }
    QComboBox* ChannelCombo() const { return m_channel; }
    QCheckBox* ShareCheck() const { return m_share; }
    CHtmlStatic* TotalsLabel() const { return m_totals; }
    CSkinButton* Button(int index) const { return m_buttons[index]; } // connect, refresh, own, note

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    bool AskYesNo(const std::string& text) override;
    void CopyText(const std::string& text) override;
    void ShowMessage(const std::string& text) override;

    void Layout();
    void ShowCaptions();
    void ShowRows();
    // Asks for the view of the current choices (captions: with the totals
    // and the captions).
    void RequestView(bool captions);
    void OnViewBuilt(CServerListView view);

    CServerListPresenter m_presenter;
    CServerListModel m_model;
    QComboBox* m_channel = nullptr;
    CIconListBox* m_categories = nullptr;
    QTreeView* m_list = nullptr;
    QCheckBox* m_share = nullptr;
    std::array<CSkinButton*, 4> m_buttons{};
    CSkinButton* m_help = nullptr;
    CHtmlStatic* m_title = nullptr;
    CHtmlStatic* m_totals = nullptr;
    CJpegBitmap m_banner;
    std::array<bool, SERVERS_COLUMNS> m_ascending{}; // false: descending, flipped before each sort
    bool m_filling = false;
    std::uint64_t m_serial = 0;      // of the view asked for last
    std::uint64_t m_shownSerial = 0; // of the view shown
    bool m_captionsWanted = false;   // some request since the last shown one wants them
    // The filter's reads and writes; last, so it ends before the presenter
    // its deliveries reach.
    std::unique_ptr<CHeldFileSteps> m_steps;
    // Last: it joins its thread before the rest of the page goes.
    CServerRowsBuilder m_builder{this, [this](CServerListView view) { OnViewBuilt(std::move(view)); }};
    int m_leftWidth = 124; // the category pane's width
};

} // namespace velodar
