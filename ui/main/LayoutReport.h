#pragma once
// A plain-text account of where every shown list's columns lie, written to
// a file a few times a second while the environment variable
// VELODAR_LAYOUT_REPORT names one. The end-to-end runs of the real program
// read it to check that each column is in view; without the variable
// nothing runs. Window thread only.

#include <QObject>
#include <QString>
#include <QTimer>

namespace velodar {

class CLayoutReport : public QObject {
public:
    // Starts the reports when the variable is set; nullptr otherwise.
    static CLayoutReport* StartFromEnvironment(QObject* parent);
    // The account of every visible list of every visible window:
    //   list <window title>|<object name>|<x>|<y>|<width>|<height>|<viewport width>|<sideways bar shown>
    //        |<header height, 0 when hidden>|<vertical bar shown>
    //   state <enabled>|<rows>   (the list's: 1 or 0, and its top-level rows)
    //   col <index>|<title>|<left in the viewport>|<width>|<width its shown rows need>
    //   first <text of each shown column of the first row, joined by |>
    //   row <window title>|<object name>|<row>|<texts as for first>   (the first 20 rows)
    //   current <left>|<end of its text>|<top>|<bottom>   (the current item, in the viewport)
    //   state <window title>|<object name>|<enabled 1 or 0>|<rows>
    // then for every visible plain list (not a tree), its items as drawn:
    //   item <window title>|<object name>|<row>|<text, a tab kept>
    // and, while a tooltip shows, once:
    //   tooltip <its text, plain>
    //   tipbox <x>|<y>|<width>|<height>|<screen width>|<screen height>|<lines drawn>   (its window)
    static QString Describe();

private:
    CLayoutReport(const QString& path, QObject* parent);
    void Write();

    QString m_path;
    QTimer m_timer;
    QString m_last;
};

} // namespace velodar
