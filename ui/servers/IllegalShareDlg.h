#pragma once
// The illegal-share scan: a window of its own, without a parent, that walks
// the own shared folders for file names holding words of the bad-word list
// and lists each finding with its folder, the word and who asked for it.
// Every opening makes another, independent window. The walk runs on a
// worker of each window's own (CIllegalShareScan); "닫기" and the close box
// both end that window's walk only, wait for it and delete the window.
// Window thread only.
//
// The shared folders are read through the window's own runner of database
// steps (CHeldFileSteps, whose context is this window, so a window closed
// meanwhile gets nothing): while another process holds "velodar.dat" the
// read waits off the window thread, the window says so and answers, and
// "닫기" still ends it at once; the walk starts when the read came. A hold
// that outlasts the database's bound walks nothing and the window says
// why ("검색 시작" tries again); a read that fails otherwise is the
// database failure (the handler given: its box, then the end). Neither is
// ever a walk of no folders reported as finding nothing.

#include "ui/main/ModelessDialog.h"
#include "ui/servers/IllegalShareScan.h"

#include <QStandardItemModel>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QPushButton;

namespace velodar {

class CBadWordDB;
class CHeldFileSteps;
class CListCtrlEx;

enum EIllegalShareColumn : int {
    ILLEGAL_COL_NAME = 0,
    ILLEGAL_COL_FOLDER,
    ILLEGAL_COL_WORD,
    ILLEGAL_COL_REQ,
    ILLEGAL_COLUMNS
};

struct CIllegalColumnSpec {
    const char* title;
    int alignment; // Qt::Alignment bits
    int width;
};
const CIllegalColumnSpec& IllegalShareColumn(int column);

inline constexpr const char* kIllegalShareHint = "공유하신 파일이 많으면 시간이 검색 시간이 \r\n오래 걸릴수 있습니다.";

class CIllegalShareDlg : public CModelessDialog {
    Q_OBJECT
public:
    // A new window of its own, modeless and without a parent, shown now:
    // each opening is another window with its own walk, and none blocks
    // the others or the window it was opened from.
    // onDatabaseFailure: the program's database failure (its box, then the
    // end of the process), given the text to show.
    using DatabaseFailureFn = std::function<void(const std::string& text)>;
    static CIllegalShareDlg* OpenNew(DatabaseFailureFn onDatabaseFailure = {});
    // Ends the walk of every open scan window and waits for each (the
    // program's exit: no walk outlives the windows' thread).
    static void EndAllScans();

    CIllegalShareDlg();
    ~CIllegalShareDlg() override;

    // "검색 시작": the rows go, the shared folders are read and walked.
    void StartScan();
    // The list asked; the program's own when not set.
    void SetBadWords(CBadWordDB* db) { m_db = db; }
    // Without one a failed read scans nothing.
    void SetDatabaseFailure(DatabaseFailureFn onFailure) { m_onFailure = std::move(onFailure); }

    CIllegalShareScan& Scan() { return m_scan; }
    QStandardItemModel& Model() { return m_model; }
    CListCtrlEx* List() const { return m_list; }
    QPushButton* StartButton() const { return m_start; }
    QPushButton* CloseButton() const { return m_close; }
    // The line that says the read of the shared folders waits, or why
    // nothing was scanned.
    QLabel* StatusText() const { return m_status; }
    // The read of the shared folders waits for the held file.
    bool Reading() const { return m_reading; }
    // Batches that reached the window so far.
    int Batches() const { return m_batches; }

signals:
    void ScanEnded();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void AddMatches(const std::vector<CIllegalMatch>& batch);
    void EndScan();
    void Walk(std::vector<std::string> folders);

    CIllegalShareScan m_scan;
    CBadWordDB* m_db = nullptr;
    QStandardItemModel m_model;
    CListCtrlEx* m_list = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_status = nullptr;
    int m_batches = 0;
    DatabaseFailureFn m_onFailure;
    bool m_reading = false; // the read of the shared folders has not ended
    bool m_closed = false;  // nothing more is started once the window closed
    // Last: it ends (and its worker with it) before anything else goes.
    std::unique_ptr<CHeldFileSteps> m_steps;
};

} // namespace velodar
