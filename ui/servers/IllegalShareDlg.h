#pragma once
// The illegal-share scan: a window of its own, without a parent, that walks
// the own shared folders for file names holding words of the bad-word list
// and lists each finding with its folder, the word and who asked for it.
// Every opening makes another, independent window. The walk runs on a
// worker of each window's own (CIllegalShareScan); "닫기" and the close box
// both end that window's walk only, wait for it and delete the window.
// Window thread only.

#include "ui/main/ModelessDialog.h"
#include "ui/servers/IllegalShareScan.h"

#include <QStandardItemModel>

class QLabel;
class QPushButton;

namespace velodar {

class CBadWordDB;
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
    static CIllegalShareDlg* OpenNew();
    // Ends the walk of every open scan window and waits for each (the
    // program's exit: no walk outlives the windows' thread).
    static void EndAllScans();

    CIllegalShareDlg();
    ~CIllegalShareDlg() override;

    // "검색 시작": the rows go, the shared folders are read and walked.
    void StartScan();
    // The list asked; the program's own when not set.
    void SetBadWords(CBadWordDB* db) { m_db = db; }

    CIllegalShareScan& Scan() { return m_scan; }
    QStandardItemModel& Model() { return m_model; }
    CListCtrlEx* List() const { return m_list; }
    QPushButton* StartButton() const { return m_start; }
    QPushButton* CloseButton() const { return m_close; }
    // Batches that reached the window so far.
    int Batches() const { return m_batches; }

signals:
    void ScanEnded();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void AddMatches(const std::vector<CIllegalMatch>& batch);
    void EndScan();

    CIllegalShareScan m_scan;
    CBadWordDB* m_db = nullptr;
    QStandardItemModel m_model;
    CListCtrlEx* m_list = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_hint = nullptr;
    int m_batches = 0;
};

} // namespace velodar
