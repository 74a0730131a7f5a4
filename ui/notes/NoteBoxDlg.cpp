#include "ui/notes/NoteBoxDlg.h"

#include "controls/report/ColumnFitter.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHideEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "controls/skin/AppMessageBox.h"
#include "controls/skin/PlainText.h"
#include "controls/skin/ResourceImages.h"
#include "ui/notes/NoteSendDlg.h"
#include "ui/notes/StripButton.h"
#include "ui/settings/SettingsTexts.h"

namespace velodar {
namespace {

struct CButtonSpec {
    int id;
    int bitmap;
    const char* caption;
};

const CButtonSpec kButtons[5] = {
    {CNoteBoxDlg::kAnswerId, 379, "답장"},      {CNoteBoxDlg::kNewId, 380, "새쪽지 보내기"},
    {CNoteBoxDlg::kDeleteAllId, 378, "모두삭제"}, {CNoteBoxDlg::kDeleteId, 377, "삭제"},
    {CNoteBoxDlg::kCloseId, 160, "닫기"},
};

constexpr int kSlotRole = Qt::UserRole;

// What the list says while it cannot show the stored notes.
constexpr const char* kNotesWaitingText = "쪽지를 읽고 있습니다…";
constexpr const char* kNotesUnreadText = "쪽지를 읽지 못했습니다. 쪽지함을 다시 열어 주세요.";

} // namespace

CNoteBoxDlg::CNoteBoxDlg(CNoteSendPresenter::CSender sender, std::function<bool()> loggedIn, QWidget* parent,
                         IDatabaseSteps* steps)
    : CModelessDialog(parent), m_steps(steps), m_sender(std::move(sender)), m_loggedIn(std::move(loggedIn)) {
    if (!m_steps) {
        m_ownSteps = std::make_unique<CHeldFileSteps>(this);
        m_steps = m_ownSteps.get();
    }
    m_presenter.SetSteps(*m_steps);
    m_presenter.onBusyChanged = [this](bool) { UpdateEnabled(); };
    m_presenter.onRowsChanged = [this] { FillList(); };
    m_presenter.onHeld = [this](const std::string& text) { ShowHeld(text); };
    setObjectName(QStringLiteral("noteBox"));
    setWindowTitle(QStringLiteral("쪽지함"));
    setWindowIcon(QIcon(CResourceImages::Icon(128)));
    // Modal to the main window (its pages do not switch while it is open),
    // yet shown without a loop of its own.
    setWindowModality(Qt::WindowModal);

    m_list = new QTreeWidget(this);
    m_list->setItemDelegate(new CShownTextDelegate(m_list));
    m_list->setObjectName(QStringLiteral("noteList"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setUniformRowHeights(true);
    m_list->setIconSize(QSize(16, 16));
    m_list->setHeaderLabels({QStringLiteral("보낸이"), QStringLiteral("시간"), QStringLiteral("내용")});
    // The sender beside its icon and the time read whole first; the text
    // gives way for them and takes the room left.
    CColumnFitter::Attach(*m_list, {{80, false, true}, {80}, {180, true}});
    // Over the rows' room: a list that waits or could not be read never
    // looks like a box without notes. Not a child of the list, so it reads
    // in full while the list is disabled.
    m_listNote = new QLabel(this);
    m_listNote->setObjectName(QStringLiteral("noteListState"));
    m_listNote->setTextFormat(Qt::PlainText);
    m_listNote->setWordWrap(true);
    m_listNote->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_listNote->setContentsMargins(8, 8, 8, 8);
    m_listNote->hide();
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { ShowRow(m_list->indexOfTopLevelItem(item)); });

    auto* buttons = new QHBoxLayout();
    for (int i = 0; i < 5; ++i) {
        m_buttons[i] = new CStripButton(kButtons[i].bitmap, QString::fromUtf8(kButtons[i].caption), this);
        m_buttons[i]->setObjectName(QStringLiteral("button%1").arg(kButtons[i].id));
        buttons->addWidget(m_buttons[i]);
        if (i == 2)
            buttons->addStretch();
    }
    connect(Button(kAnswerId), &QAbstractButton::clicked, this, &CNoteBoxDlg::Answer);
    connect(Button(kNewId), &QAbstractButton::clicked, this, &CNoteBoxDlg::NewNote);
    connect(Button(kDeleteAllId), &QAbstractButton::clicked, this, &CNoteBoxDlg::DeleteAll);
    connect(Button(kDeleteId), &QAbstractButton::clicked, this, &CNoteBoxDlg::DeleteSelected);
    connect(Button(kCloseId), &QAbstractButton::clicked, this, [this] { close(); });

    m_refuse = new QCheckBox(QStringLiteral("쪽지 수신 거부"), this);
    m_refuse->setObjectName(QStringLiteral("check1044"));
    m_notify = new QCheckBox(QStringLiteral("쪽지 수신시 알림"), this);
    m_notify->setObjectName(QStringLiteral("check1045"));
    auto* checks = new QHBoxLayout();
    checks->addWidget(m_refuse);
    checks->addWidget(m_notify);
    checks->addStretch();

    auto* listCell = new QGridLayout();
    listCell->addWidget(m_list, 0, 0);
    listCell->addWidget(m_listNote, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(listCell);
    layout->addLayout(checks);
    layout->addLayout(buttons);
    resize(420, 320);
}

CStripButton* CNoteBoxDlg::Button(int id) const {
    for (int i = 0; i < 5; ++i)
        if (kButtons[i].id == id)
            return m_buttons[i];
    return nullptr;
}

void CNoteBoxDlg::OpenOrRefresh() {
    if (isVisible()) {
        LoadNotes();
        return;
    }
    show(); // the show event reads the settings and the notes
    raise();
    activateWindow();
}

void CNoteBoxDlg::showEvent(QShowEvent* event) {
    const CNoteBoxChecks checks = CNoteBoxPresenter::ChecksFromSettings();
    m_refuse->setChecked(checks.refuseNotes);
    m_notify->setChecked(checks.notifyOnArrival);
    LoadNotes();
    QDialog::showEvent(event);
}

void CNoteBoxDlg::LoadNotes() {
    m_presenter.Load(); // the rows come through onRowsChanged
}

void CNoteBoxDlg::UpdateEnabled() {
    const bool usable = !m_presenter.Busy() && !m_presenter.Unread();
    m_list->setEnabled(usable);
    for (int id : {kAnswerId, kDeleteId, kDeleteAllId})
        Button(id)->setEnabled(usable);
    // Rows read before stay in view (disabled); the line then stands below them.
    const bool noRows = m_list->topLevelItemCount() == 0;
    // A list read again after a read that never came says it waits.
    m_listNote->setText(QString::fromUtf8(m_presenter.Busy() ? kNotesWaitingText : kNotesUnreadText));
    m_listNote->setAlignment(noRows ? Qt::AlignCenter : (Qt::AlignHCenter | Qt::AlignBottom));
    m_listNote->setVisible(m_presenter.Unread() || (m_presenter.Busy() && noRows));
}

void CNoteBoxDlg::ShowHeld(const std::string& text) {
    // A box that closed meanwhile leaves the word to the window it stood on.
    ShowAppMessage(isVisible() ? this : parentWidget(), QString::fromStdString(text));
}

void CNoteBoxDlg::FillList() {
    m_list->clear();
    const QIcon unread(CResourceImages::Icon(381));
    const QIcon read(CResourceImages::Icon(382));
    for (const CNoteRow& row : m_presenter.Rows()) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, QString::fromStdString(row.sender));
        item->setIcon(0, row.read ? read : unread);
        item->setText(1, QString::fromStdString(row.time));
        item->setText(2, QString::fromStdString(row.text));
        item->setToolTip(2, PlainToolTip(QString::fromStdString(row.text)));
        item->setData(0, kSlotRole, row.slot);
    }
    UpdateEnabled();
}

void CNoteBoxDlg::DeleteSelected() {
    std::vector<int> rows;
    for (QTreeWidgetItem* item : m_list->selectedItems())
        rows.push_back(m_list->indexOfTopLevelItem(item));
    std::sort(rows.begin(), rows.end());
    m_presenter.DeleteRows(rows);
}

void CNoteBoxDlg::DeleteAll() { m_presenter.DeleteAll(); }

CNoteSendDlg* CNoteBoxDlg::OpenSend(int mode, const std::string& userId, const std::string& text) {
    // Modal to the box from its first show: the box then takes no click and
    // no close while the dialog is up, and the window manager keeps the
    // dialog above it whatever window is clicked.
    CNoteSendDlg* dialog =
        OpenNoteSendDialog(this, mode, userId, text, m_loggedIn && m_loggedIn(), m_sender, Qt::WindowModal);
    if (dialog)
        m_dialog = dialog;
    return dialog;
}

void CNoteBoxDlg::NewNote() {
    if (CNoteSendDlg* dialog = OpenSend(NOTE_NEW, {}, {}))
        connect(dialog, &QDialog::finished, this, [this] { LoadNotes(); });
}

void CNoteBoxDlg::Answer() {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    // The first selected row in list order.
    int first = m_list->topLevelItemCount();
    for (QTreeWidgetItem* item : selected)
        first = std::min(first, m_list->indexOfTopLevelItem(item));
    if (const CNoteRow* row = first < static_cast<int>(m_presenter.Rows().size())
                                  ? &m_presenter.Rows()[static_cast<size_t>(first)]
                                  : nullptr)
        OpenSend(NOTE_ANSWER, row->sender, {});
}

void CNoteBoxDlg::ShowRow(int row) {
    // The presenter reloads where the note was gone.
    m_presenter.OpenRow(row, [this](const CStoredNote& note) { ShowNote(note); });
}

void CNoteBoxDlg::ShowNote(const CStoredNote& note) {
    CNoteSendDlg* dialog = OpenSend(NOTE_SHOW, note.sender, note.text);
    if (!dialog)
        return;
    const CStoredNote shown = note;
    QPointer<CNoteBoxDlg> self(this);
    connect(dialog, &QDialog::finished, this, [self, shown](int result) {
        if (!self)
            return;
        self->m_presenter.MarkRead(shown);
        if (result == CNoteSendDlg::kNoteReply)
            self->OpenSend(NOTE_ANSWER, shown.sender, {});
    });
}

void CNoteBoxDlg::StoreChecks() {
    // Written after the box went: the word of a write that never came goes
    // to the window the box stood on.
    QPointer<QWidget> owner(parentWidget());
    CNoteBoxPresenter::StoreChecks({m_refuse->isChecked(), m_notify->isChecked()}, *m_steps, [owner] {
        ShowAppMessage(owner, QString::fromUtf8(kRegistryHeldChangeText));
    });
}

void CNoteBoxDlg::closeEvent(QCloseEvent* event) {
    StoreChecks();
    QDialog::closeEvent(event);
}

void CNoteBoxDlg::hideEvent(QHideEvent* event) {
    // A note dialog never stays behind the box out of sight: should the box
    // go while one is up (by the program, not by the person, whose close it
    // refuses meanwhile), the dialog goes with it.
    if (!event->spontaneous())
        CloseNoteDialogs();
    QDialog::hideEvent(event);
}

void CNoteBoxDlg::CloseNoteDialogs() {
    for (QObject* child : children())
        if (auto* dialog = dynamic_cast<CNoteSendDlg*>(child); dialog && dialog->isVisible())
            dialog->close();
}

} // namespace velodar
