/*
 * Adds event rows with the local time, the kind's icon and word, and a one-line description.
 * CLogRows::Plan decides whether to empty the list first and whether to add. The file line is
 * written when g_nWriteLog is set. The context menu deletes the selection or every row.
 */
#include "ui/main/LogList.h"

#include "controls/report/ColumnFitter.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QStyle>
#include <QUrl>

#include <algorithm>
#include <ctime>

#include "controls/skin/PlainText.h"
#include "controls/skin/ResourceImages.h"
#include "engine/log/LogFile.h"
#include "engine/store/SettingsCopies.h"
#include "ui/main/MainTexts.h"

namespace velodar {
namespace {

// The four kind images of bitmap 165, black as the mask colour.
QList<QIcon> KindIcons() {
    QList<QIcon> icons;
    QImage strip(CResourceImages::Bitmap(165));
    for (int i = 0; i < 4; ++i) {
        // A missing or too narrow bitmap gives an empty icon, so the list always holds four and
        // index lookups stay in line.
        if (strip.isNull() || strip.width() < (i + 1) * 16) {
            icons.push_back(QIcon());
            continue;
        }
        // Each image is the 16-pixel-wide slice at i*16, at most 15 rows high; image 2 spans x 32
        // to 47.
        QImage part = strip.copy(i * 16, 0, 16, std::min(15, strip.height())).convertToFormat(QImage::Format_ARGB32);
        // Pure black, whatever its alpha, becomes fully transparent.
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x)
                if ((part.pixel(x, y) & 0xFFFFFF) == 0)
                    part.setPixel(x, y, 0);
        icons.push_back(QIcon(QPixmap::fromImage(part)));
    }
    return icons;
}

} // namespace

CLogList::CLogList(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("logList"));
    setItemDelegate(new CShownTextDelegate(this));
    setColumnCount(3);
    setHeaderLabels({QStringLiteral("시간"), QStringLiteral("상태"), QStringLiteral("설명")});
    // The lists' one layout: the time reads whole beside the kind icon in
    // this desktop's font, the description takes the room the list has. The description's 380 pixels of the window
    // do not fit beside the time in the list at 800x600: it keeps 300.
    CColumnFitter::Attach(*this, {{140, false, true}, {50}, {300, true}});
    headerItem()->setTextAlignment(1, Qt::AlignCenter);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAllColumnsShowFocus(true);
    setUniformRowHeights(true);
    setIconSize(QSize(16, 15));
    setTextElideMode(Qt::ElideRight);
}

void CLogList::AddLog(const std::string& text, int kind) {
    // Plan works from the current row count and the kind; it may clear and still add this row.
    const CLogRows::CResult plan = CLogRows::Plan(topLevelItemCount(), kind, text);
    if (plan.cleared)
        clear();
    if (!plan.added)
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Built once on the first call and shared by every list.
    static const QList<QIcon> icons = KindIcons();
    auto* item = new QTreeWidgetItem(this);
    item->setText(0, QString::fromStdString(LogTimeText(local)));
    // value() gives an empty icon for an index outside the list.
    item->setIcon(0, icons.value(LogKindImage(kind)));
    item->setText(1, QString::fromUtf8(LogKindWord(kind)));
    item->setTextAlignment(1, Qt::AlignCenter);
    // The text may come from a peer: one plain line.
    QString shown = QString::fromStdString(text);
    // Both CR and LF become spaces, so a CRLF reads as two spaces.
    shown.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    item->setText(2, shown);
    item->setToolTip(2, PlainToolTip(shown));
    item->setData(0, Qt::UserRole, kind);
    scrollToItem(item);
    // The file gets the text as passed in, line breaks kept.
    if (g_nWriteLog.load() != 0)
        g_LogFile.Write(LogFileLine(kind, text));
}

void CLogList::DeleteSelected() {
    const auto items = selectedItems();
    // The selection was copied first, so deleting rows does not disturb the loop.
    for (QTreeWidgetItem* item : items)
        delete item;
}

void CLogList::OpenLogFolder() {
    // Resolved against the current working directory.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("Log"))));
}

void CLogList::contextMenuEvent(QContextMenuEvent* event) {
    QTreeWidgetItem* hit = itemAt(viewport()->mapFromGlobal(event->globalPos()));
    QMenu menu(this);
    QAction* del = menu.addAction(QStringLiteral("삭제"), this, &CLogList::DeleteSelected);
    QAction* all = menu.addAction(QStringLiteral("모두 삭제"), this, &CLogList::DeleteAll);
    menu.addSeparator();
    menu.addAction(QStringLiteral("로그 보기"), &CLogList::OpenLogFolder);
    // On empty space both delete actions are off, even with rows selected.
    if (hit) {
        menu.setDefaultAction(del);
    } else {
        del->setEnabled(false);
        all->setEnabled(false);
    }
    menu.exec(event->globalPos());
}

} // namespace velodar
