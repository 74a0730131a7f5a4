#pragma once
// A status bar of panes, each with its text, an optional tooltip and an
// optional small icon in front of the text. A double click on a pane is
// reported at once (direct signal) with the pane's id; the owner decides
// what it opens. Window thread only.

#include "controls/report/StatusPaneLayout.h"

#include <QIcon>
#include <QString>
#include <QWidget>

#include <vector>

namespace velodar {

class CSkinStatusBar : public QWidget {
    Q_OBJECT
public:
    // Pane styles.
    enum : unsigned {
        kNormal = 0,
        kNoBorders = 0x0100,
        kPopout = 0x0200,
        kDisabled = 0x0400, // the text is not drawn
        kStretch = 0x0800,
    };

    struct Indicator {
        int id = 0;       // 0: a separator pane, which gets neither tooltip nor icon
        QString text;     // initial text; also sets the pane's width
        QString tip;      // empty: no tooltip
        QIcon icon;       // null: none
    };

    explicit CSkinStatusBar(QWidget* parent = nullptr);

    // Replaces the panes. The first pane stretches when its id is 0. Returns true.
    bool SetIndicators(const std::vector<Indicator>& panes);

    int GetCount() const { return static_cast<int>(m_panes.size()); }
    int GetItemID(int index) const;
    int CommandToIndex(int id) const; // -1 when no pane has the id
    QRect GetItemRect(int index) const;
    bool SetPaneText(int index, const QString& text);
    QString GetPaneText(int index) const;
    void SetPaneInfo(int index, int id, unsigned style, int width);
    void GetPaneInfo(int index, int* id, unsigned* style, int* width) const;
    QString GetPaneTip(int index) const;

    QSize sizeHint() const override;

signals:
    // A pane was double-clicked; id is the pane's id.
    void command(int id);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    struct Pane {
        int id = 0;
        unsigned style = kNormal;
        int width = 0; // content width, icon included
        QString text;
        QString tip;
        QIcon icon;
    };
    std::vector<QRect> Rects() const;

    std::vector<Pane> m_panes;
};

} // namespace velodar
