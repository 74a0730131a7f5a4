#include "controls/report/ColumnFitter.h"

#include "controls/report/ListCtrlExCell.h"
#include "controls/skin/PlainText.h"
#include "controls/skin/ToolTips.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

namespace velodar {

namespace {

// Cells of a column measured by the view for what a cell adds to its text.
constexpr int kMarginSamples = 4;
// Rows measured in one go, so a long list's changes keep each of the
// window's events short.
constexpr int kRowsPerStep = 1000;
// A step of a long list's measuring goes on, a slice of rows at a time,
// for about this long: on a busy machine, where each row takes longer, the
// window's other events still come between steps.
constexpr int kStepMs = 8;
constexpr int kRowsPerSlice = 100;

} // namespace

CColumnFitter::CColumnFitter(QTreeView& view, std::vector<CColumnFit> columns)
    : QObject(&view), m_view(view), m_columns(std::move(columns)) {
    m_view.installEventFilter(this);
    m_view.viewport()->installEventFilter(this);
    m_view.header()->setStretchLastSection(false);
    m_soon.setSingleShot(true);
    m_soon.setInterval(0);
    connect(&m_soon, &QTimer::timeout, this, &CColumnFitter::Fit);
    m_step.setSingleShot(true);
    m_step.setInterval(0);
    connect(&m_step, &QTimer::timeout, this, &CColumnFitter::MeasureStep);
    m_view.header()->viewport()->installEventFilter(this);
    connect(m_view.header(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        // Only a drag on the header is the user's: the view sizes sections
        // of its own too (a new model, new columns).
        if (m_fitting || column < 0)
            return;
        if (!m_headerPressed) {
            // The widths are the fitter's: laid out again.
            FitSoon();
            return;
        }
        // The user's width stays; the others make room around it.
        if (static_cast<size_t>(column) >= m_fixed.size())
            m_fixed.resize(static_cast<size_t>(column) + 1, -1);
        m_fixed[static_cast<size_t>(column)] = width;
        FitSoon();
    });
}

CColumnFitter* CColumnFitter::Attach(QTreeView& view, std::vector<CColumnFit> columns) {
    auto* fitter = new CColumnFitter(view, std::move(columns));
    fitter->Fit();
    return fitter;
}

void CColumnFitter::SetColumns(std::vector<CColumnFit> columns) {
    m_columns = std::move(columns);
    m_fixed.clear();
    m_measureAll = true;
    Fit();
}

void CColumnFitter::WatchModel() {
    QAbstractItemModel* model = m_view.model();
    if (model == m_model && (model || m_modelConnections.empty()))
        return;
    for (const auto& connection : m_modelConnections)
        disconnect(connection);
    m_modelConnections.clear();
    m_model = model;
    m_measureAll = true;
    if (!model)
        return;
    m_modelConnections.push_back(
        connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
            if (parent.isValid() || m_measureAll)
                return;
            MeasureRows(first, last, 0, static_cast<int>(m_columns.size()) - 1);
        }));
    m_modelConnections.push_back(connect(
        model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
            if (topLeft.parent().isValid() || m_measureAll)
                return;
            MeasureRows(topLeft.row(), bottomRight.row(), topLeft.column(), bottomRight.column());
        }));
    // A value that went may have been the widest: measured again, once for
    // a burst of changes.
    const auto again = [this] {
        m_measureAll = true;
        FitSoon();
    };
    m_modelConnections.push_back(connect(model, &QAbstractItemModel::rowsRemoved, this, again));
    m_modelConnections.push_back(connect(model, &QAbstractItemModel::modelReset, this, again));
    m_modelConnections.push_back(connect(model, &QAbstractItemModel::columnsInserted, this, again));
    m_modelConnections.push_back(connect(model, &QAbstractItemModel::columnsRemoved, this, again));
    m_modelConnections.push_back(connect(model, &QAbstractItemModel::headerDataChanged, this, [this] { FitSoon(); }));
    m_modelConnections.push_back(connect(model, &QObject::destroyed, this, again));
}

int CColumnFitter::CellNeed(int column, const QModelIndex& index) const {
    // The text as the cell draws it.
    const QString text = ShownItemText(index);
    if (text.isEmpty() || column < 0 || static_cast<size_t>(column) >= m_columns.size())
        return 0;
    const int advance = QFontMetrics(m_view.font()).horizontalAdvance(text);
    // What a cell adds to its text (margins, an icon) is the same down a
    // column: taken from the view's own measure of a few cells, so the
    // width given is what the cell shows whole with, and the many rows of a
    // long list cost a text advance each.
    if (m_margin.size() != m_columns.size()) {
        m_margin.assign(m_columns.size(), -1);
        m_marginSamples.assign(m_columns.size(), 0);
    }
    if (m_marginSamples[column] < kMarginSamples) {
        ++m_marginSamples[column];
        int margin = m_view.sizeHintForIndex(index).width() - advance;
        if (margin <= 0) {
            // A view that does not measure its cells: the report list's own
            // room, its icon's included.
            margin = CListCtrlExCell::TextCellWidth(0, m_columns[column].iconColumn) + 2;
        }
        // A pixel more: a text's advance is rounded, and one cell's
        // rounding is not another's.
        m_margin[column] = std::max(m_margin[column], margin + 1);
    }
    return advance + m_margin[column];
}

int CColumnFitter::TitleNeed(int column) const {
    const QAbstractItemModel* model = m_view.model();
    const QString title = model ? model->headerData(column, Qt::Horizontal).toString() : QString();
    if (title.isEmpty())
        return 0;
    const QFontMetrics header(m_view.header()->font());
    const int headerMargins = 2 * m_view.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, m_view.header());
    return header.horizontalAdvance(title) + headerMargins + 2;
}

void CColumnFitter::Measure(int first, int last, int firstColumn, int lastColumn) {
    const QAbstractItemModel* model = m_view.model();
    if (!model)
        return;
    m_valueNeed.resize(m_columns.size(), 0);
    first = std::max(first, 0);
    last = std::min(last, model->rowCount() - 1);
    firstColumn = std::max(firstColumn, 0);
    lastColumn = std::min({lastColumn, static_cast<int>(m_columns.size()) - 1, model->columnCount() - 1});
    for (int c = firstColumn; c <= lastColumn; ++c) {
        int widest = m_valueNeed[c];
        for (int row = first; row <= last; ++row)
            widest = std::max(widest, CellNeed(c, model->index(row, c)));
        m_valueNeed[c] = widest;
    }
}

void CColumnFitter::MeasureAll() {
    m_measureAll = false;
    m_margin.clear();
    m_marginSamples.clear();
    m_pending.clear();
    m_valueNeed.assign(m_columns.size(), 0);
    if (const QAbstractItemModel* model = m_view.model()) {
        // The first rows now, the rest in steps.
        const int rows = model->rowCount();
        Measure(0, std::min(rows, kRowsPerStep) - 1, 0, static_cast<int>(m_columns.size()) - 1);
        if (rows > kRowsPerStep)
            MeasureRows(kRowsPerStep, rows - 1, 0, static_cast<int>(m_columns.size()) - 1);
    }
}

void CColumnFitter::MeasureRows(int first, int last, int firstColumn, int lastColumn) {
    if (last - first < kRowsPerStep) {
        Measure(first, last, firstColumn, lastColumn);
        FitSoon();
        return;
    }
    // Many rows at once (a long list filled or changed in one go): measured
    // a step at a time between the window's other events.
    for (int from = first; from <= last; from += kRowsPerStep)
        m_pending.push_back({from, std::min(last, from + kRowsPerStep - 1), firstColumn, lastColumn});
    if (!m_step.isActive())
        m_step.start();
}

void CColumnFitter::MeasureStep() {
    if (m_pending.empty())
        return;
    QElapsedTimer spent;
    spent.start();
    do {
        CPendingRows& range = m_pending.front();
        const int last = std::min(range.last, range.first + kRowsPerSlice - 1);
        Measure(range.first, last, range.firstColumn, range.lastColumn);
        if (last >= range.last)
            m_pending.pop_front();
        else
            range.first = last + 1;
    } while (!m_pending.empty() && spent.elapsed() < kStepMs);
    FitSoon();
    if (!m_pending.empty())
        m_step.start();
}

void CColumnFitter::FitSoon() {
    if (!m_soon.isActive())
        m_soon.start();
}

int CColumnFitter::WholeWidth() {
    WatchModel();
    if (m_measureAll || m_valueNeed.size() != m_columns.size())
        MeasureAll();
    m_fixed.resize(m_columns.size(), -1);
    int total = 0;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (m_fixed[c] >= 0)
            total += m_fixed[c];
        else if (m_columns[c].readBy)
            total += m_columns[c].width;
        else
            total += std::max({m_columns[c].width, TitleNeed(static_cast<int>(c)), m_valueNeed[c]});
    }
    return total;
}

int CColumnFitter::Room() const { return m_view.viewport()->width(); }

void CColumnFitter::Fit() {
    m_soon.stop();
    WatchModel();
    if (m_columns.empty())
        return;
    if (m_measureAll || m_valueNeed.size() != m_columns.size())
        MeasureAll();
    m_fixed.resize(m_columns.size(), -1);
    std::vector<CColumnWish> wishes;
    int readBy = -1;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const CColumnFit& column = m_columns[c];
        CColumnWish wish;
        wish.given = column.width;
        wish.need = std::max(TitleNeed(static_cast<int>(c)), m_valueNeed[c]);
        wish.fixed = m_fixed[c];
        wish.longText = column.longText;
        if (column.readBy && readBy < 0)
            readBy = static_cast<int>(c);
        wishes.push_back(wish);
    }
    const std::vector<int> widths = ShareColumnRoom(wishes, readBy, Room());
    m_fitting = true;
    for (size_t c = 0; c < widths.size(); ++c)
        if (m_view.columnWidth(int(c)) != widths[c])
            m_view.setColumnWidth(int(c), widths[c]);
    m_fitting = false;
}

bool CColumnFitter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == &m_view && (type == QEvent::FontChange || type == QEvent::StyleChange)) {
        m_measureAll = true;
        Fit();
    } else if (watched == m_view.viewport() && type == QEvent::Resize) {
        // The view's inside: a vertical scroll bar coming or going changes it.
        Fit();
    } else if (watched == m_view.header()->viewport() &&
               (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)) {
        m_headerPressed = true;
    } else if (watched == m_view.header()->viewport() && type == QEvent::MouseButtonRelease) {
        // After the header has seen the release (a double-click on a divider
        // sizes the section then).
        QTimer::singleShot(0, this, [this] { m_headerPressed = false; });
    } else if (watched == m_view.viewport() && type == QEvent::ToolTip) {
        return ShowCutCellText(m_view, static_cast<QHelpEvent*>(event));
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velodar
