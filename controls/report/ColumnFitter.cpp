#include "controls/report/ColumnFitter.h"

#include "controls/report/ListCtrlExCell.h"
#include "controls/skin/PlainText.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <QTreeView>

#include <algorithm>
#include <numeric>

namespace velodar {

namespace RealValues {
QString Size() { return QStringLiteral("10,737,418,240"); }
QString Speed() { return QStringLiteral("99999.9k"); }
QString Duration() { return QStringLiteral("00:00:00"); }
QString DateTime() { return QStringLiteral("12/31 23:59:59"); }
// Twenty letters of average width: the alphabet in order.
QStringList UserIds() { return {QStringLiteral("abcdefghijklmnopqrst"), QStringLiteral("가나다라마바사아자차")}; }
} // namespace RealValues

namespace {

// A giving column keeps at least this much beside its title, so a few
// letters of a name stay readable.
constexpr int kLeastGiverWidth = 60;

} // namespace

std::vector<int> ShareColumnRoom(const std::vector<int>& need, const std::vector<int>& floor,
                                 const std::vector<int>& rank, int room) {
    std::vector<int> widths = need;
    if (room <= 0)
        return widths;
    int excess = std::accumulate(need.begin(), need.end(), 0) - room;
    for (int giving = 1; giving <= 2 && excess > 0; ++giving) {
        // Rounds of proportional shares: a column that reaches its floor
        // drops out and the rest of its share falls to the others.
        while (excess > 0) {
            int pool = 0;
            for (size_t c = 0; c < widths.size(); ++c)
                if (rank[c] == giving && widths[c] > floor[c])
                    pool += widths[c];
            if (pool == 0)
                break;
            int taken = 0;
            for (size_t c = 0; c < widths.size() && taken < excess; ++c) {
                if (rank[c] != giving || widths[c] <= floor[c])
                    continue;
                // Rounded up, so every round takes at least one pixel.
                const int share =
                    std::min({(excess * widths[c] + pool - 1) / pool, widths[c] - floor[c], excess - taken});
                widths[c] -= share;
                taken += share;
            }
            excess -= taken;
        }
    }
    return widths;
}

CColumnFitter::CColumnFitter(QTreeView& view, std::vector<CColumnFit> columns)
    : QObject(&view), m_view(view), m_columns(std::move(columns)) {
    m_view.installEventFilter(this);
    m_view.viewport()->installEventFilter(this);
    m_view.header()->setStretchLastSection(false);
    connect(m_view.header(), &QHeaderView::sectionResized, this, [this] {
        if (!m_fitting)
            m_userSized = true;
    });
}

CColumnFitter* CColumnFitter::Attach(QTreeView& view, std::vector<CColumnFit> columns) {
    auto* fitter = new CColumnFitter(view, std::move(columns));
    fitter->Fit();
    return fitter;
}

void CColumnFitter::SetColumns(std::vector<CColumnFit> columns) {
    m_columns = std::move(columns);
    m_userSized = false;
    Fit();
}

int CColumnFitter::NeededWidth(const CColumnFit& column) const {
    const QFontMetrics fm(m_view.font());
    // The style's item margins or the report list's own, whichever is more.
    const QStyle* style = m_view.style();
    const int itemMargins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &m_view) + 1);
    const int icon = column.iconColumn ? std::max(CListCtrlExCell::kIconSpace, m_view.iconSize().width()) + 4 : 0;
    // A few pixels more: the advance is rounded, and a tree's own items ask
    // for a little beyond the style's margins.
    const int margins = std::max({itemMargins, CListCtrlExCell::TextCellWidth(0, false)}) + icon + 5;
    int width = column.width;
    for (const QString& text : column.values)
        width = std::max(width, fm.horizontalAdvance(text) + margins);
    return width;
}

int CColumnFitter::Room() const {
    const int bar = m_view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_view.verticalScrollBar());
    return m_view.width() - 2 * m_view.frameWidth() - bar;
}

void CColumnFitter::Fit() {
    if (m_userSized || m_columns.empty())
        return;
    const QAbstractItemModel* model = m_view.model();
    const QFontMetrics header(m_view.header()->font());
    const int headerMargins = 2 * m_view.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, m_view.header());
    std::vector<int> need, floor, rank;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const CColumnFit& column = m_columns[c];
        // The header reads whole too, its sort arrow's room included.
        const QString title = model ? model->headerData(int(c), Qt::Horizontal).toString() : QString();
        const int titleWidth = header.horizontalAdvance(title) + headerMargins + 2;
        need.push_back(std::max(NeededWidth(column), titleWidth));
        const int least = column.givesRoom ? std::max(titleWidth, kLeastGiverWidth) : std::max(titleWidth, column.width);
        floor.push_back(std::min(need.back(), least));
        rank.push_back(column.givesRoom ? 1 : column.yieldsLast ? 2 : 0);
    }
    const int room = Room();
    std::vector<int> widths = ShareColumnRoom(need, floor, rank, room);
    const int spare = room - std::accumulate(widths.begin(), widths.end(), 0);
    for (size_t c = widths.size(); c-- > 0;)
        if (m_columns[c].fillsRoom) {
            widths[c] += std::max(0, spare);
            break;
        }
    m_fitting = true;
    for (size_t c = 0; c < widths.size(); ++c)
        if (m_view.columnWidth(int(c)) != widths[c])
            m_view.setColumnWidth(int(c), widths[c]);
    m_fitting = false;
}

bool CColumnFitter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_view && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange ||
                               event->type() == QEvent::StyleChange))
        Fit();
    else if (watched == m_view.viewport() && event->type() == QEvent::ToolTip)
        return ShowCutText(event);
    return QObject::eventFilter(watched, event);
}

bool CColumnFitter::ShowCutText(QEvent* event) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = m_view.indexAt(help->pos());
    // A cell with a tooltip of its own shows that one.
    if (!index.isValid() || index.data(Qt::ToolTipRole).isValid())
        return false;
    const QString text = index.data(Qt::DisplayRole).toString();
    const QRect cell = m_view.visualRect(index);
    if (!text.isEmpty() && m_view.sizeHintForIndex(index).width() > cell.width()) {
        QToolTip::showText(help->globalPos(), PlainToolTip(text), m_view.viewport(), cell);
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}

} // namespace velodar
