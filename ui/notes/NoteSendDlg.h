#pragma once
// The note dialog: a new note (mode 0), an answer to a given user (1), or a
// received note shown read-only (2) with its answer button. It runs without
// a nested event loop: the opener shows it and learns its end from
// finished(result): 1 closed or sent, kNoteReply when the user asked to
// answer the shown note.
//
// Enter in the ID edit sends; Enter in the text makes a new line; Enter
// elsewhere does nothing. A refused send keeps the dialog and shows why in a
// box that does not block (LastMessage for the tests).

#include <QDialog>
#include <QPointer>

#include <string>

#include "ui/notes/NoteSendPresenter.h"

class QLineEdit;
class QPlainTextEdit;
class QMessageBox;

namespace velodar {

class CStripButton;

class CNoteSendDlg : public QDialog {
public:
    static constexpr int kNoteReply = 1818;

    CNoteSendDlg(int mode, const std::string& userId, const std::string& text,
                 CNoteSendPresenter::CSender sender, QWidget* parent = nullptr);

    int Mode() const { return m_mode; }
    QLineEdit* UserIdEdit() const { return m_userId; }
    QPlainTextEdit* TextEdit() const { return m_text; }
    CStripButton* SendButton() const { return m_send; }
    CStripButton* CloseButton() const { return m_close; }
    CStripButton* AnswerButton() const { return m_answer; }
    const std::string& LastMessage() const { return m_lastMessage; }
    // The send button's work (also Enter in the ID edit).
    void Send();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowMessage(const std::string& text);

    int m_mode;
    CNoteSendPresenter::CSender m_sender;
    std::string m_givenUserId;
    QLineEdit* m_userId = nullptr;
    QPlainTextEdit* m_text = nullptr;
    CStripButton* m_send = nullptr;
    CStripButton* m_close = nullptr;
    CStripButton* m_answer = nullptr;
    QPointer<QMessageBox> m_box;
    std::string m_lastMessage;
};

// Opens the note dialog without blocking: for mode 0 and 1 while logged out
// only the message box (non-blocking), and nullptr. The dialog deletes
// itself when it closes. modality: what it blocks while it is up, taken
// before it shows (a window takes no modality once it is shown); window
// modal blocks its opener, which then keeps it above itself.
CNoteSendDlg* OpenNoteSendDialog(QWidget* parent, int mode, const std::string& userId, const std::string& text,
                                 bool loggedIn, CNoteSendPresenter::CSender sender,
                                 Qt::WindowModality modality = Qt::NonModal);

} // namespace velodar
