/*
 * Builds the parts the two transfer pages share and places them. The row images feed the models'
 * cells, SetUpTransferList binds a model to its list and attaches column fitting, and
 * MakeSpeedGraphs creates the graphs that PlaceTransferColumns then moves and AddSpeeds feeds one
 * step at a time. MenuOf and SelectedRowsInOrder serve the context menu.
 */
#include "ui/pages/TransferPageParts.h"

#include "controls/report/ColumnFitter.h"
#include "controls/report/ListCtrlEx.h"
#include "controls/report/SpeedGraph.h"
#include "controls/skin/JpegBitmap.h"
#include "controls/skin/ResourceImages.h"
#include "controls/skin/SkinButton.h"

#include <QItemSelectionModel>
#include <QMenu>
#include <QPainter>

#include <algorithm>

namespace velodar {

namespace {

constexpr int kTitleHeight = 17;
constexpr int kGraphBand = 65; // both graphs below the left list

// Pictures of equal width side by side in one bitmap; white is transparent.
void AddStrip(CImageList& list, int bitmapId, QSize size) {
    QImage strip(CResourceImages::Bitmap(bitmapId));
    // A missing bitmap adds nothing, so the pictures of a later strip shift to lower indexes.
    if (strip.isNull())
        return;
    // ARGB32 gives each pixel an alpha, so writing 0 makes a white pixel fully transparent; the
    // mask tests only the colour bits.
    strip = strip.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x)
            if ((strip.pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu)
                strip.setPixel(x, y, 0);
    // Only whole pictures are cut: a 100 px strip at 16 px yields 6, and the last 4 px are
    // dropped.
    for (int x = 0; x + size.width() <= strip.width(); x += size.width())
        list.Add(QPixmap::fromImage(strip.copy(x, 0, size.width(), size.height())));
}

} // namespace

CImageList TransferRowImages() {
    CImageList images(QSize(16, 15));
    // The order fixes the indexes: the state strip's pictures come first, the direction strip's
    // follow.
    AddStrip(images, 169, QSize(16, 15));
    AddStrip(images, 198, QSize(16, 15));
    return images;
}

void SetUpTransferList(CListCtrlEx& list, QAbstractItemModel& model, int progressColumn, int columns,
                       const CTableColumnSpec& (*columnSpec)(int column)) {
    list.setModel(&model);
    list.SetProgressColumn(progressColumn);
    list.SetSmallIcons(true);
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    list.setSelectionBehavior(QAbstractItemView::SelectRows);
    list.setRootIsDecorated(false);
    list.setContextMenuPolicy(Qt::CustomContextMenu);
    // The window's widths; the numbers, states and IDs read whole first,
    // the file name gives way for them and takes the room they leave; a
    // remark (a reason a transfer stopped) widens once the names read
    // whole, and is cut with "…" before that.
    std::vector<CColumnFit> fits;
    for (int c = 0; c < columns; ++c) {
        const CTableColumnSpec& spec = columnSpec(c);
        // Per column: its table width, whether it is the file name column, whether it is one of
        // the first two, and whether it is a text column past the second.
        fits.push_back({spec.width, spec.fill == COLUMN_NAME, c == 0 || c == 1, spec.fill == COLUMN_TEXT && c > 1});
    }
    CColumnFitter::Attach(list, std::move(fits));
}

CSkinButton* MakePageButton(QWidget& page, const CPageButtonSpec& spec) {
    auto* button = new CSkinButton(SkinButtonKind::Push, &page);
    button->setObjectName(QString::fromLatin1(spec.name));
    button->SetBitmaps(spec.normal, spec.pressed, spec.hover, 0, 0, 0, 0, 0, 4);
    return button;
}

void MakeSpeedGraphs(QWidget& page, CSpeedGraph*& up, CSpeedGraph*& down) {
    up = new CSpeedGraph(&page);
    down = new CSpeedGraph(&page);
    up->setObjectName(QStringLiteral("upGraph"));
    down->setObjectName(QStringLiteral("downGraph"));
    // The 32 and 33 px heights fill the 65 px graph band; these places hold only until
    // PlaceTransferColumns moves the graphs.
    up->Create(QRect(0, 300, kTransferLeftWidth, 32), &page);
    down->Create(QRect(0, 332, kTransferLeftWidth, 33), &page);
    up->SetTitleAndMax(QStringLiteral("up"), 1000);
    down->SetTitleAndMax(QStringLiteral("down"), 1000);
    up->AddValue(0);
    down->AddValue(0);
}

void AddSpeeds(CSpeedGraph& up, CSpeedGraph& down, const CListSpeeds& speeds) {
    // KB/s is scaled by 1024 and truncated: 1.5 KB/s adds 1536.
    up.AddValue(static_cast<unsigned>(speeds.upKBps * 1024));
    down.AddValue(static_cast<unsigned>(speeds.downKBps * 1024));
}

void PlaceTransferColumns(QSize page, QWidget& title, QWidget& box, CSpeedGraph& up, CSpeedGraph& down,
                          QWidget& list) {
    const int w = page.width();
    const int h = page.height();
    title.setGeometry(0, kTransferTop, kTransferLeftWidth, kTitleHeight);
    // The graphs sit 65 px above the page's foot but never above the title's bottom at 69: a 500
    // px page puts them at 435 and gives the box 366 px; at 134 px and below the box gets no
    // height.
    const int graphTop = std::max(kTransferTop + kTitleHeight, h - kGraphBand);
    box.setGeometry(0, kTransferTop + kTitleHeight, kTransferLeftWidth, graphTop - kTransferTop - kTitleHeight);
    up.setGeometry(0, graphTop, kTransferLeftWidth, 32);
    down.setGeometry(0, graphTop + 32, kTransferLeftWidth, 33);
    // The list takes everything right of the left column from the same top; the clamps keep sizes
    // at 0 for a page smaller than that.
    list.setGeometry(kTransferLeftWidth, kTransferTop, std::max(0, w - kTransferLeftWidth),
                     std::max(0, h - kTransferTop));
}

void PaintPageGround(QPainter& painter, const QRect& page, const CJpegBitmap& banner) {
    painter.fillRect(page, Qt::white);
    if (!banner.IsNull())
        painter.drawImage(QRect(0, 26, page.width(), banner.Size().height()), banner.Image());
}

std::unique_ptr<QMenu> MenuOf(const std::vector<CMenuItemState>& entries, QWidget* parent) {
    auto menu = std::make_unique<QMenu>(parent);
    for (const CMenuItemState& e : entries) {
        // A command of 0 makes a separator; its text and flags are ignored.
        if (e.command == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(QString::fromStdString(e.text));
        a->setData(e.command);
        a->setEnabled(e.enabled);
        if (e.isDefault)
            menu->setDefaultAction(a);
    }
    return menu;
}

QModelIndexList SelectedRowsInOrder(const QAbstractItemView& view) {
    if (!view.selectionModel())
        return {};
    QModelIndexList rows = view.selectionModel()->selectedRows();
    // selectedRows follows selection order, so sorting by row puts the top first.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    return rows;
}

} // namespace velodar
