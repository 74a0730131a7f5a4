/*
 * Keeps a list of panes and draws, hit-tests and shows tooltips for them using rectangles that
 * CStatusPaneLayout::Layout computes afresh on each use from the pane widths, the stretch flags
 * and the current widget size, so no layout is stored between resizes. SetIndicators sets each
 * pane's width once from its initial text; later text changes keep that width, and only
 * SetPaneInfo alters it. Double clicks leave as the command signal carrying the pane's id.
 */
#include "controls/report/SkinStatusBar.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace velodar {

CSkinStatusBar::CSkinStatusBar(QWidget* parent) : QWidget(parent) {
    // Tooltips show even while the window is not active.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

bool CSkinStatusBar::SetIndicators(const std::vector<Indicator>& panes) {
    // All old panes go, styles included: only a first pane with id 0 gets a style other than
    // kNormal.
    m_panes.clear();
    for (size_t i = 0; i < panes.size(); ++i) {
        const Indicator& in = panes[i];
        Pane p;
        p.id = in.id;
        p.text = in.text;
        // The width is the text's advance in the current font, plus kIconWidth when an icon is
        // kept.
        p.width = fontMetrics().horizontalAdvance(in.text);
        if (in.id != 0) {
            p.tip = in.tip;
            if (!in.icon.isNull()) {
                p.icon = in.icon;
                p.width += CStatusPaneLayout::kIconWidth;
            }
        } else if (i == 0) {
            p.style = kNoBorders | kStretch;
        }
        m_panes.push_back(p);
    }
    update();
    return true;
}

int CSkinStatusBar::GetItemID(int index) const {
    // An index out of range gives 0, the same id a separator pane carries.
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].id : 0;
}

int CSkinStatusBar::CommandToIndex(int id) const {
    // The first pane with the id wins; id 0 finds the first separator.
    for (int i = 0; i < GetCount(); ++i)
        if (m_panes[static_cast<size_t>(i)].id == id)
            return i;
    return -1;
}

QRect CSkinStatusBar::GetItemRect(int index) const {
    // Every pane is laid out just to return one rectangle.
    auto rects = Rects();
    return index >= 0 && index < GetCount() ? rects[static_cast<size_t>(index)] : QRect();
}

bool CSkinStatusBar::SetPaneText(int index, const QString& text) {
    if (index < 0 || index >= GetCount())
        return false;
    QString& shown = m_panes[static_cast<size_t>(index)].text;
    // The window's tick writes every pane each time: a pane whose text
    // stays is not drawn again.
    if (shown == text)
        return true;
    shown = text;
    // Only that pane's rectangle is repainted; its width is not recomputed for the new text.
    update(GetItemRect(index));
    return true;
}

QString CSkinStatusBar::GetPaneText(int index) const {
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].text : QString();
}

QString CSkinStatusBar::GetPaneTip(int index) const {
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].tip : QString();
}

void CSkinStatusBar::SetPaneInfo(int index, int id, unsigned style, int width) {
    if (index < 0 || index >= GetCount())
        return;
    Pane& p = m_panes[static_cast<size_t>(index)];
    p.id = id;
    p.style = style;
    // A negative width is stored as 0.
    p.width = std::max(0, width);
    update();
}

void CSkinStatusBar::GetPaneInfo(int index, int* id, unsigned* style, int* width) const {
    if (index < 0 || index >= GetCount())
        return;
    const Pane& p = m_panes[static_cast<size_t>(index)];
    if (id)
        *id = p.id;
    if (style)
        *style = p.style;
    if (width)
        *width = p.width;
}

std::vector<QRect> CSkinStatusBar::Rects() const {
    std::vector<CStatusPaneLayout::Pane> layout;
    for (const Pane& p : m_panes)
        layout.push_back({p.width, (p.style & kStretch) != 0});
    return CStatusPaneLayout::Layout(layout, size());
}

QSize CSkinStatusBar::sizeHint() const {
    int w = 0;
    for (const Pane& p : m_panes)
        w += p.width + 2 * CStatusPaneLayout::kPadding + CStatusPaneLayout::kGap;
    // Example: a font 13 pixels high still gets the 16-pixel minimum, so the height is 20 +
    // kTopBorder.
    return QSize(w, std::max(fontMetrics().height(), 16) + 4 + CStatusPaneLayout::kTopBorder);
}

// The tooltip follows the panes wherever the last resize put them, since it
// is looked up from the pane under the mouse when Qt asks for it.
bool CSkinStatusBar::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        auto rects = Rects();
        int i = CStatusPaneLayout::HitTest(rects, help->pos());
        // Passing the pane's rectangle makes Qt hide the tip once the mouse leaves that pane.
        if (i >= 0 && !m_panes[static_cast<size_t>(i)].tip.isEmpty()) {
            QToolTip::showText(help->globalPos(), m_panes[static_cast<size_t>(i)].tip, this,
                               rects[static_cast<size_t>(i)]);
        } else {
            QToolTip::hideText();
            e->ignore();
        }
        // The event counts as handled in both branches; over a pane without a tip, any shown tip
        // is hidden.
        return true;
    }
    return QWidget::event(e);
}

void CSkinStatusBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Window));
    auto rects = Rects();
    for (size_t i = 0; i < m_panes.size(); ++i) {
        const Pane& pane = m_panes[i];
        const QRect r = rects[i];
        if (!(pane.style & kNoBorders)) {
            const bool raised = (pane.style & kPopout) != 0;
            const QColor topLeft = pal.color(raised ? QPalette::Light : QPalette::Dark);
            const QColor bottomRight = pal.color(raised ? QPalette::Dark : QPalette::Light);
            p.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
            p.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
            // QRect::bottom and right are the last pixel row and column, so the edge lines lie
            // inside the pane.
            p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
            p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
        }
        QRect content = r.adjusted(CStatusPaneLayout::kPadding, 1, -CStatusPaneLayout::kPadding, -1);
        if (!pane.icon.isNull()) {
            const int s = CStatusPaneLayout::kIconWidth;
            pane.icon.paint(&p, QRect(content.left(), content.top() + (content.height() - s) / 2, s, s));
            content.setLeft(content.left() + s);
        }
        // A disabled pane still draws its borders and icon; only the text is left out.
        if (!(pane.style & kDisabled)) {
            p.setPen(pal.color(QPalette::WindowText));
            // elidedText cuts a text that is exactly as wide as its room; only a longer one is cut.
            const QString text = fontMetrics().horizontalAdvance(pane.text) <= content.width()
                                     ? pane.text
                                     : fontMetrics().elidedText(pane.text, Qt::ElideRight, content.width());
            p.drawText(content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
        }
    }
}

void CSkinStatusBar::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        // A separator pane emits its id 0 like any other pane, and the click still goes on to
        // QWidget.
        int i = CStatusPaneLayout::HitTest(Rects(), e->position().toPoint());
        if (i >= 0 && i < GetCount())
            emit command(m_panes[static_cast<size_t>(i)].id);
    }
    QWidget::mouseDoubleClickEvent(e);
}

} // namespace velodar
