#pragma once
// The event log list at the bottom of the main window: time, kind word and
// text, the kind's image, more than 100 rows emptied before the next, the
// context menu ("삭제", "모두 삭제", "로그 보기"). Rows are plain text.
// The file line goes to the daily log when WriteLog is on, in the order the
// rows are posted. Window thread only (the engine's rows come through the
// bridge).

#include <QTreeWidget>

#include <string>

namespace velodar {

class CLogList : public QTreeWidget {
public:
    explicit CLogList(QWidget* parent = nullptr);

    void AddLog(const std::string& text, int kind);
    // The context menu's actions, for the menu and the tests.
    void DeleteSelected();
    void DeleteAll() { clear(); }
    static void OpenLogFolder();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

} // namespace velodar
