#pragma once
// What the two transfer pages (the served transfers and this user's own
// queues) build alike: the row images, the transfer list's setup, the button
// row, the two speed graphs below the left list, the layout of both columns,
// the banner and the context menus. Window thread only.

#include "controls/skin/ImageList.h"
#include "ui/pages/TransferListTexts.h"

#include <QModelIndexList>
#include <QRect>

#include <memory>
#include <vector>

class QAbstractItemModel;
class QAbstractItemView;
class QMenu;
class QPainter;
class QWidget;

namespace velodar {

class CJpegBitmap;
class CListCtrlEx;
class CSkinButton;
class CSpeedGraph;

// The width of the left column and the top of both columns.
inline constexpr int kTransferLeftWidth = 150;
inline constexpr int kTransferTop = 52;

// The row images (16 x 15): the state strip, then the direction strip.
CImageList TransferRowImages();

// The transfer list over its model: a progress bar in one column, small
// icons, whole rows selected several at a time, a context menu on request,
// the column widths of the table.
void SetUpTransferList(CListCtrlEx& list, QAbstractItemModel& model, int progressColumn, int columns,
                       const CTableColumnSpec& (*columnSpec)(int column));

// A button of the row above the lists: its object name, place and pictures.
struct CPageButtonSpec {
    const char* name;
    QRect place;
    int normal, pressed, hover;
    int command; // what a click runs; 0 where the page connects it itself
};
CSkinButton* MakePageButton(QWidget& page, const CPageButtonSpec& spec);

// The up and down graphs at the foot of the left column, each starting at 0.
void MakeSpeedGraphs(QWidget& page, CSpeedGraph*& up, CSpeedGraph*& down);
// One step of both graphs.
void AddSpeeds(CSpeedGraph& up, CSpeedGraph& down, const CListSpeeds& speeds);

// The left column (its title, the list box, the two graphs below it) and the
// transfer list right of it, for a page of that size.
void PlaceTransferColumns(QSize page, QWidget& title, QWidget& box, CSpeedGraph& up, CSpeedGraph& down,
                          QWidget& list);

// The page's white ground with the banner behind the button row.
void PaintPageGround(QPainter& painter, const QRect& page, const CJpegBitmap& banner);

// A context menu of those entries; each action carries its command as data.
std::unique_ptr<QMenu> MenuOf(const std::vector<CMenuItemState>& entries, QWidget* parent);

// The selected rows of a view, top first.
QModelIndexList SelectedRowsInOrder(const QAbstractItemView& view);

} // namespace velodar
