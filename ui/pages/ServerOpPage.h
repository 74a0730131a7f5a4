#pragma once
// Page 5 of the main window: the own file server at work. Visitors on the
// left, the served transfers on the right, the counters, the two speed
// graphs, the speed limit and the completed-transfers log. A thin shell
// over CServerOpPresenter; window thread only.

#include "controls/skin/IconListBox.h"
#include "controls/skin/JpegBitmap.h"
#include "ui/main/Page.h"
#include "ui/pages/ServedTransferModel.h"
#include "ui/pages/ServerOpPresenter.h"
#include "ui/settings/HeldFileSteps.h"

#include <QPointer>

#include <memory>

class QCheckBox;
class QLabel;
class QMenu;
class QSlider;

namespace velodar {

class CListCtrlEx;
class CSkinButton;
class CSpeedGraph;

// The visitor box: a right click selects the entry under the cursor first,
// then tells the page.
class CRClickListBox : public CIconListBox {
    Q_OBJECT
public:
    using CIconListBox::CIconListBox;
signals:
    void RightClicked(const QPoint& globalPos);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

class CTransferTabDlg : public CPage, private IServerOpUi {
    Q_OBJECT
public:
    // ui: where boxes, the question and the clipboard go; the page itself
    // when null.
    explicit CTransferTabDlg(IPageHost& host, IServerOpUi* ui = nullptr, QWidget* parent = nullptr);
    ~CTransferTabDlg() override;

    void OnTick() override;
    void OnSpeedStep() override;
    void OnPageReport(int report) override;

    void RefillTransferList();
    void RefreshVisitorList();

    // The menus as they would be shown now (built here, shown by the
    // callers); each action carries its command id as data.
    std::unique_ptr<QMenu> BuildServedMenu(bool rowUnderClick);
    std::unique_ptr<QMenu> BuildVisitorMenu();
    void RunServedCommand(int command);
    void RunVisitorCommand(int command);

    CServerOpPresenter& Presenter() { return m_presenter; }
    CServedTransferModel& Model() { return m_model; }
    CListCtrlEx* TransferList() const { return m_list; }
    CRClickListBox* VisitorBox() const { return m_visitors; }
    QSlider* SpeedSlider() const { return m_slider; }
    QCheckBox* SaveCheck() const { return m_save; }
    CSpeedGraph* UpGraph() const { return m_up; }
    CSpeedGraph* DownGraph() const { return m_down; }
    QString CounterText(int which) const; // 0 visitors, 1 in, 2 out
    QString SpeedLimitLine() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void ShowMessage(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    void CopyText(const std::string& text) override;

    void Layout();
    const CServedRow* FirstSelectedRow() const;
    std::string SelectedVisitor() const;
    int SelectedRowCount() const;
    void ShowCompleteList();

    CServerOpPresenter m_presenter;
    CServedTransferModel m_model;
    CRClickListBox* m_visitors = nullptr;
    CListCtrlEx* m_list = nullptr;
    CSkinButton* m_help = nullptr;
    CSkinButton* m_buttons[4] = {};
    QCheckBox* m_save = nullptr;
    QLabel* m_counterCaptions[3] = {};
    QLabel* m_counters[3] = {};
    QLabel* m_visitorTitle = nullptr;
    QSlider* m_slider = nullptr;
    CSpeedGraph* m_up = nullptr;
    CSpeedGraph* m_down = nullptr;
    CJpegBitmap m_banner;
    QFont m_limitFont;
    // The settings' writes; last, so it ends before the presenter its
    // deliveries reach.
    std::unique_ptr<CHeldFileSteps> m_steps;
};

} // namespace velodar
