/*
 * Draws and measures the icon list through one delegate. sizeHint asks the list for the measure
 * width and for a height from MeasureItemHeight. paint splits each item into an icon column and a
 * text column with IconListMetrics and calls the three virtual Draw steps in turn, so derived
 * lists can restyle them. LinesIn decides whether a text wraps or is cut with an ellipsis, and
 * CutsText applies the same decision to choose the tooltip in viewportEvent. Changing the image
 * list lays every item out again, because the icon size changes both the text width and the item
 * height.
 */
#include "controls/skin/IconListBox.h"

#include "controls/skin/IconListMetrics.h"
#include "controls/skin/PlainText.h"

#include "controls/skin/ToolTips.h"

#include <QHelpEvent>
#include <QIcon>
#include <algorithm>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace velodar {

namespace {
constexpr int kTextFlags = Qt::TextWordWrap | Qt::TextExpandTabs | Qt::AlignLeft | Qt::AlignTop;
// A text with a run too wide to wrap (a long ID) is drawn on one line, cut.
constexpr int kCutTextFlags = Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignTop;

// The text as drawn in a text column that wide: wrapped at its blanks, or
// ended with "…" when a run of it is wider than the column.
struct CShownLines {
    QString text;
    int flags = kTextFlags;
    QRect measured;
    bool cut = false;
};
// Wrapped text wider than the column means some run had no blank to break at, so the text is drawn
// as one elided line instead. Example: in a 100-pixel column a 150-pixel word measures 150 wide,
// so it is cut to fit 100 pixels with a trailing ellipsis.
CShownLines LinesIn(const QFontMetrics& fm, const QString& text, int width) {
    CShownLines shown;
    width = std::max(1, width);
    shown.text = text;
    shown.measured = fm.boundingRect(QRect(0, 0, width, 0), kTextFlags, text);
    if (shown.measured.width() > width) {
        shown.cut = true;
        shown.flags = kCutTextFlags;
        shown.text = fm.elidedText(text, Qt::ElideRight, width);
        shown.measured = fm.boundingRect(QRect(0, 0, width, 0), kCutTextFlags, shown.text);
    }
    return shown;
}

QRect ToQRect(const PixelRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
PixelRect ToPixel(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
} // namespace

class CIconListDelegate : public CShownTextDelegate {
public:
    explicit CIconListDelegate(CIconListBox* list) : CShownTextDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const QString text = ShownItemText(index);
        return QSize(m_list->TextWidthForMeasure(), m_list->MeasureItemHeight(text));
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QVariant image = index.data(CIconListBox::ImageRole);
        if (!image.isValid())
            return;
        const int item = index.row();
        // An item draws as disabled when either the item or the whole list is disabled.
        const bool disabled = !(option.state & QStyle::State_Enabled) || !m_list->isEnabled();
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        const QPalette& pal = m_list->palette();
        const QColor background = pal.color(QPalette::Active, QPalette::Base);
        const QColor textColour = pal.color(QPalette::Active, QPalette::Text);
        const QColor selection = QColor::fromRgb(kIconListSelection);

        const PixelRect itemRect = ToPixel(option.rect);
        const bool hasImages = m_list->HasImageList();
        const QSize iconSize = m_list->ImageList().IconSize();
        const PixelRect iconRect =
            IconListMetrics::IconRect(itemRect, hasImages, iconSize.width(), iconSize.height());
        const PixelRect column = IconListMetrics::TextColumn(itemRect, iconRect);
        const QString text = ShownItemText(index);
        painter->save();
        painter->setFont(m_list->font());
        const CShownLines lines = LinesIn(painter->fontMetrics(), text, column.Width());
        const PixelRect textRect =
            IconListMetrics::CentredText(itemRect, column, lines.measured.width(), lines.measured.height());

        // Backgrounds are painted first, then the icon and the text over them, and the focus frame
        // last, on top.
        if (hasImages)
            m_list->DrawIconBackground(item, *painter, option.rect, ToQRect(iconRect), disabled, selected,
                                       selected && !disabled ? selection : background);
        QColor fg = textColour, bg = background;
        // Disabled wins over selected: a disabled selected item keeps the base background and gets
        // grey text.
        if (disabled) {
            fg = pal.color(QPalette::Disabled, QPalette::Text);
        } else if (selected) {
            fg = Qt::black;
            bg = selection;
        }
        m_list->DrawTextBackground(item, *painter, option.rect, ToQRect(column), disabled, selected, bg);
        if (hasImages)
            m_list->DrawIcon(item, *painter, option.rect, ToQRect(iconRect), image.toInt(), disabled, selected);
        painter->setPen(fg);
        // Text uses the centred top and height but the full column width, so it wraps at the same
        // width it was measured at.
        painter->drawText(QRect(textRect.left, textRect.top, column.Width(), textRect.Height()), lines.flags,
                          lines.text);
        // The dotted focus frame is drawn only while enabled, and one pixel inside the item's
        // right and bottom edges.
        if ((option.state & QStyle::State_HasFocus) && !disabled) {
            QPen pen(Qt::black);
            pen.setStyle(Qt::DotLine);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }

private:
    CIconListBox* m_list;
};

CIconListBox::CIconListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new CIconListDelegate(this));
    // Adjust lays the items out again on resize, and non-uniform sizes make each item ask
    // sizeHint, so heights follow the wrapped text; with no horizontal bar, text wraps at the
    // viewport width.
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setWordWrap(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

CIconListBox::~CIconListBox() = default;

int CIconListBox::AddString(const QString& text, int image) {
    auto* item = new QListWidgetItem(text);
    item->setData(ImageRole, image);
    addItem(item);
    return count() - 1;
}

int CIconListBox::AddOwnString(const QString& text, int image) {
    const int index = AddString(text, image);
    item(index)->setData(OwnTextRole, true);
    return index;
}

int CIconListBox::DeleteString(int index) {
    if (index < 0 || index >= count())
        return -1;
    // takeItem removes the item and hands it over to the caller, so it is deleted here.
    delete takeItem(index);
    return count();
}

int CIconListBox::ItemImage(int index) const {
    const QListWidgetItem* it = item(index);
    if (!it)
        return -1;
    const QVariant v = it->data(ImageRole);
    return v.isValid() ? v.toInt() : -1;
}

void CIconListBox::SetImageList(const CImageList& images) {
    m_images = images;
    m_hasImages = true;
    // doItemsLayout makes every item's size be asked again, since the icon size changes the text
    // column and the item height.
    doItemsLayout();
    viewport()->update();
}

void CIconListBox::ClearImageList() {
    m_images = CImageList();
    m_hasImages = false;
    doItemsLayout();
    viewport()->update();
}

bool CIconListBox::CutsText(const QModelIndex& index) const {
    if (!index.isValid() || !index.data(ImageRole).isValid())
        return false;
    // Uses the same geometry as the delegate's paint, taken from the item's current visual rect,
    // so the tooltip shows when the text is drawn cut.
    const PixelRect itemRect = ToPixel(visualRect(index));
    const QSize iconSize = m_images.IconSize();
    const PixelRect iconRect = IconListMetrics::IconRect(itemRect, m_hasImages, iconSize.width(), iconSize.height());
    const PixelRect column = IconListMetrics::TextColumn(itemRect, iconRect);
    return LinesIn(fontMetrics(), ShownItemText(index), column.Width()).cut;
}

bool CIconListBox::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // A name cut in the box reads whole in its tooltip.
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        // An item with its own tooltip takes the normal path. Otherwise the event is consumed
        // either way: the whole text is shown only for a cut item, and any tooltip is hidden for
        // the rest, including empty space, where indexAt gives an invalid index.
        if (!index.data(Qt::ToolTipRole).isValid()) {
            if (CutsText(index)) {
                QToolTip::showText(help->globalPos(), PlainToolTip(index.data(Qt::DisplayRole).toString(), screen()),
                                   viewport(), visualRect(index));
            } else {
                QToolTip::hideText();
                event->ignore();
            }
            return true;
        }
    }
    return QListWidget::viewportEvent(event);
}

int CIconListBox::TextWidthForMeasure() const {
    // The width of a vertical scroll bar is kept free so that items need not
    // be measured again when one appears.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Example: a 300-pixel viewport with a 17-pixel scroll bar extent measures items at 283
    // pixels.
    return std::max(1, viewport()->width() - bar);
}

int CIconListBox::MeasureItemHeight(const QString& text) const {
    // The text starts after the icon column, so its wrap width is the measure width less TextLeft.
    const int left = IconListMetrics::TextLeft(m_hasImages, m_images.IconSize().width());
    const int width = std::max(1, TextWidthForMeasure() - left);
    const QRect measured = fontMetrics().boundingRect(QRect(0, 0, width, 0), kTextFlags, text);
    return IconListMetrics::ItemHeight(measured.height(), m_hasImages, m_images.IconSize().height());
}

void CIconListBox::DrawTextBackground(int, QPainter& painter, const QRect&, const QRect& textRect, bool, bool,
                                      const QColor& colour) {
    painter.fillRect(textRect, colour);
}

void CIconListBox::DrawIconBackground(int, QPainter& painter, const QRect& itemRect, const QRect& iconRect, bool,
                                      bool, const QColor& colour) {
    // The icon column's band is filled over the whole item height, not only behind the icon.
    painter.fillRect(QRect(iconRect.left(), iconRect.top(), iconRect.width(), itemRect.height()), colour);
}

void CIconListBox::DrawIcon(int, QPainter& painter, const QRect&, const QRect& iconRect, int image, bool disabled,
                            bool) {
    const QPixmap icon = m_images.Icon(image);
    if (icon.isNull())
        return;
    const QSize size = m_images.IconSize();
    // A disabled list shows the icon in QIcon's disabled mode, derived from the pixmap.
    const QPixmap shown = disabled ? QIcon(icon).pixmap(size, QIcon::Disabled) : icon;
    // The icon sits 3 pixels right of and 2 pixels below the icon rect's corner, at the image
    // list's icon size.
    painter.drawPixmap(QRect(iconRect.left() + 3, iconRect.top() + 2, size.width(), size.height()), shown);
}

} // namespace velodar
