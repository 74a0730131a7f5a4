#pragma once
// Page 4 of the main window: this user's own downloads and uploads. The
// peers that have a queue on the left, the selected peer's transfers on the
// right, the buttons above, the two speed graphs below the peer list. A thin
// shell over CClientTransferPresenter; window thread only.

#include "controls/skin/JpegBitmap.h"
#include "ui/main/Page.h"
#include "ui/transfers/ClientTransferModel.h"
#include "ui/transfers/ClientTransferPresenter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class QLabel;
class QMenu;

namespace velodar {

class CListCtrlEx;
class CRClickListBox;
class CSkinButton;
class CSpeedGraph;

class CClientTransferTabDlg : public CPage, private IClientTransferUi {
    Q_OBJECT
public:
    // The buttons in their order on the page.
    enum EButton : int {
        BUTTON_STOP = 0,
        BUTTON_RESEND,
        BUTTON_DELETE,
        BUTTON_REMOVE_DONE_PEER,
        BUTTON_REMOVE_DONE_ALL,
        BUTTON_OPEN_FOLDER,
        BUTTONS
    };

    // ui: where the question and the clipboard go; the page itself when null.
    explicit CClientTransferTabDlg(IPageHost& host, IClientTransferUi* ui = nullptr, QWidget* parent = nullptr);
    ~CClientTransferTabDlg() override;

    void OnTick() override;
    void OnSpeedStep() override;
    void OnPageReport(int report) override;

    // Copies the queues again and shows them.
    void Refresh();

    // The menus as they would be shown now (built here, shown by the
    // callers); each action carries its command id as data.
    std::unique_ptr<QMenu> BuildTransferMenu(bool rowUnderClick);
    std::unique_ptr<QMenu> BuildPeerMenu();
    void RunTransferCommand(int command);
    void RunPeerCommand(int command);
    void DoubleClickRow(int row);

    CClientTransferPresenter& Presenter() { return m_presenter; }
    CClientTransferModel& Model() { return m_model; }
    CListCtrlEx* TransferList() const { return m_list; }
    CRClickListBox* PeerList() const { return m_peers; }
    CSkinButton* Button(int which) const { return which >= 0 && which < BUTTONS ? m_buttons[which] : nullptr; }
    CSpeedGraph* UpGraph() const { return m_up; }
    CSpeedGraph* DownGraph() const { return m_down; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    bool AskYesNo(const std::string& text) override;
    void CopyText(const std::string& text) override;

    void Layout();
    void ShowPeers();
    // The presenter's last build into the list.
    void ShowRows();
    // The selected rows as ranges of the rows shown.
    CClientSelection Selection() const;

    CClientTransferPresenter m_presenter;
    CClientTransferModel m_model;
    QLabel* m_peerTitle = nullptr;
    CRClickListBox* m_peers = nullptr;
    CListCtrlEx* m_list = nullptr;
    CSkinButton* m_help = nullptr;
    CSkinButton* m_buttons[BUTTONS] = {};
    CSpeedGraph* m_up = nullptr;
    CSpeedGraph* m_down = nullptr;
    CJpegBitmap m_banner;
    std::uint64_t m_modelSerial = 0; // the build the list shows
};

} // namespace velodar
