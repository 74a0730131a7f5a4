#pragma once
// The log of the transfers the own file server completed, and emptying it.
// The presenter reads copies of the rows; the dialog only shows them.
//
// The read and the clear of "completelist.db" are steps of the runner
// given (IDatabaseSteps): the dialog's own runner tries one at once and,
// while another process holds the file, again off the window thread for at
// most the windows' database bound. Meanwhile the list and "로그 모두 삭제"
// are greyed and a line over the list says what it waits for; "닫기"
// leaves at once. A read that outlasted the bound is said in a box and the
// list stays greyed and says it was not read, never an empty log; the next
// opening reads it again. A clear that outlasted it is said and the rows
// stay.

#include "engine/fileserver/CompleteListDB.h"
#include "ui/settings/DatabaseSteps.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QTreeWidget;
class QPushButton;

namespace velodar {

// Another process held "completelist.db" for longer than the windows'
// wait: the log was not read (the list says nothing of what is stored), or
// "로그 모두 삭제" deleted nothing.
inline constexpr const char* kCompleteListHeldReadText =
    "다른 프로그램이 완료 목록 파일(completelist.db)을 사용하고 있어 목록을 읽지 못했습니다. 잠시 후 창을 다시 열어 "
    "주세요.";
inline constexpr const char* kCompleteListHeldClearText =
    "다른 프로그램이 완료 목록 파일(completelist.db)을 사용하고 있어 로그를 지우지 못했습니다. 잠시 후 [로그 모두 "
    "삭제]를 다시 눌러 주세요.";

class CBusySteps;
class CHeldFileSteps;

class CCompleteListPresenter {
public:
    // Without a runner the calling thread runs the steps (and waits for a
    // held file).
    explicit CCompleteListPresenter(CCompleteListDB& db, IDatabaseSteps* steps = nullptr);
    ~CCompleteListPresenter();
    CCompleteListPresenter(const CCompleteListPresenter&) = delete;
    CCompleteListPresenter& operator=(const CCompleteListPresenter&) = delete;

    // Every row in table order (what a failed query read, else nothing),
    // once the read ended: at once unless the file is held.
    const std::vector<CCompleteRecord>& Load();
    // Empties the table. The rows go only when the table was emptied; a
    // failed delete reloads, so it never looks like success.
    const std::vector<CCompleteRecord>& Clear();
    const std::vector<CCompleteRecord>& Rows() const { return m_rows; }
    // A step waits for the held file.
    bool Busy() const;
    // The last read gave up on a file held past the bound.
    bool Unread() const { return m_unread; }
    // A read has brought the rows.
    bool Read() const { return m_read; }

    // Busy() changed.
    std::function<void()> onBusyChanged;
    // A read ended, or the rows went.
    std::function<void()> onRowsChanged;
    // A step outlasted its bound: the words to say.
    std::function<void(const std::string& text)> onHeld;

private:
    void RowsChanged();

    CCompleteListDB& m_db;
    std::unique_ptr<CBusySteps> m_busy;
    std::vector<CCompleteRecord> m_rows;
    bool m_unread = false;
    bool m_read = false;
    unsigned m_reads = 0; // the end of a read a later one overtook is dropped
};

class CCompleteListDlg : public QDialog {
    Q_OBJECT
public:
    // steps: where the reads and the clear run (tests); the dialog's own
    // runner when null. It must outlive the dialog.
    explicit CCompleteListDlg(QWidget* parent = nullptr, CCompleteListDB& db = g_CompleteListDB,
                              IDatabaseSteps* steps = nullptr);
    ~CCompleteListDlg() override;

    CCompleteListPresenter& Presenter() { return *m_presenter; }
    QTreeWidget* List() const { return m_list; }
    QPushButton* ClearButton() const { return m_clear; }
    QPushButton* CloseButton() const { return m_close; }
    // The line over the list while it waits or could not be read.
    QLabel* ListNote() const { return m_listNote; }

    static constexpr const char* kCaption = "전송 완료된 목록";

private:
    void ShowRows();
    void UpdateEnabled();

    std::unique_ptr<CCompleteListPresenter> m_presenter;
    QTreeWidget* m_list = nullptr;
    QLabel* m_listNote = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_close = nullptr;
    // Goes first: its worker ends and no end reaches the presenter.
    std::unique_ptr<CHeldFileSteps> m_ownSteps;
};

} // namespace velodar
