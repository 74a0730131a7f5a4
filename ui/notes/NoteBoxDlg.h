#pragma once
// The notes box ("쪽지함"): the stored notes with an unread or read icon,
// sender, time and text; delete, delete all, a new note, an answer, and a
// double click that shows a note and marks it read. Its two check boxes go
// into the settings when it closes.
//
// It is modal to the main window, whose pages and buttons take no input
// while it is open, but shown without a nested event loop (a note that
// arrives while it is open only reloads it, wherever the arrival came
// from). The note dialogs it opens are modal to it: while one is up the box
// takes no input and no close, and the dialog stands above it; they too
// return through their finished signal, and go when the box goes.
//
// Its reads and writes of the notes and the settings run through a runner
// of held-file steps: while another process holds "registry.db" the list
// and the buttons that act on its rows are disabled and the box answers;
// the check boxes are written as it closes, by a runner that outlives it.
// Window thread only.

#include <QPointer>

#include <functional>
#include <memory>

#include "ui/main/ModelessDialog.h"
#include "ui/notes/NoteBoxPresenter.h"
#include "ui/notes/NoteSendDlg.h"
#include "ui/notes/NoteSendPresenter.h"
#include "ui/settings/HeldFileSteps.h"

class QCheckBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace velodar {

class CStripButton;

class CNoteBoxDlg : public CModelessDialog {
public:
    // loggedIn: asked each time a dialog for writing opens. steps: where
    // the store's reads and writes run, a runner that outlives the box (the
    // main window's); without one the box keeps its own.
    CNoteBoxDlg(CNoteSendPresenter::CSender sender, std::function<bool()> loggedIn, QWidget* parent = nullptr,
                IDatabaseSteps* steps = nullptr);

    // Rebuilds the list from the store.
    void LoadNotes();
    // Shows the box, or only reloads it when it is shown.
    void OpenOrRefresh();

    QTreeWidget* List() const { return m_list; }
    CNoteBoxPresenter& Presenter() { return m_presenter; }
    CStripButton* Button(int id) const;
    QCheckBox* RefuseBox() const { return m_refuse; }
    QCheckBox* NotifyBox() const { return m_notify; }
    // The line the list shows while its notes wait or could not be read
    // (hidden otherwise).
    QLabel* ListNote() const { return m_listNote; }
    // The note dialog opened last by the box (null when it is gone).
    CNoteSendDlg* OpenDialog() const { return m_dialog; }

    // The commands (public for the tests).
    void DeleteSelected();
    void DeleteAll();
    void NewNote();
    void Answer();
    void ShowRow(int row);

    static constexpr int kAnswerId = 1064;
    static constexpr int kCloseId = 1063;
    static constexpr int kDeleteId = 1065;
    static constexpr int kDeleteAllId = 1066;
    static constexpr int kNewId = 1158;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void StoreChecks();
    // The list and the buttons that act on its rows: usable unless its
    // steps wait or its last read never came.
    void UpdateEnabled();
    void ShowHeld(const std::string& text);
    void ShowNote(const CStoredNote& note);
    void CloseNoteDialogs();
    void FillList();
    CNoteSendDlg* OpenSend(int mode, const std::string& userId, const std::string& text);

    std::unique_ptr<CHeldFileSteps> m_ownSteps;
    IDatabaseSteps* m_steps = nullptr;
    CNoteBoxPresenter m_presenter;
    CNoteSendPresenter::CSender m_sender;
    std::function<bool()> m_loggedIn;
    QTreeWidget* m_list = nullptr;
    QLabel* m_listNote = nullptr;
    CStripButton* m_buttons[5] = {};
    QCheckBox* m_refuse = nullptr;
    QCheckBox* m_notify = nullptr;
    QPointer<CNoteSendDlg> m_dialog;
};

} // namespace velodar
