/*
 * Backs the server table. Column titles and widths come from ServerListColumn, and the row images
 * are two resource icons scaled to 16 pixels. Sorting reorders copies of the rows through the
 * shared list sorter and hands them back through SetRows.
 */
#include "ui/servers/ServerListModel.h"

#include "controls/report/ListSortHelper.h"
#include "controls/skin/ResourceImages.h"

#include <array>

namespace velodar {

namespace {

// The row images in the order of the image list: with and without the
// record's icon flag.
constexpr int kRowIcons[2] = {369, 370};

const CTableColumnSpec& ServerTableColumn(int column) {
    // Built once on first use; a column out of range gets column 0's spec.
    static const std::array<CTableColumnSpec, SERVERS_COLUMNS> specs = [] {
        std::array<CTableColumnSpec, SERVERS_COLUMNS> out{};
        for (int c = 0; c < SERVERS_COLUMNS; ++c)
            out[static_cast<std::size_t>(c)] = {ServerListColumn(c).title, ServerListColumn(c).width,
                                                int(Qt::AlignLeft | Qt::AlignVCenter)};
        return out;
    }();
    return specs[static_cast<std::size_t>(column < 0 || column >= SERVERS_COLUMNS ? 0 : column)];
}

QPixmap RowPixmap(int id) {
    const QPixmap p(CResourceImages::Icon(id));
    // An icon already 16 wide, or a missing one, is used as it is.
    if (p.isNull() || p.width() == 16)
        return p;
    return p.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

CServerListModel::CServerListModel(QObject* parent)
    : TSnapshotTableModel<CServerListRow>(SERVERS_COLUMNS, &ServerTableColumn, parent) {
    CImageList images(QSize(16, 16));
    // Added in kRowIcons order, so image 0 is icon 369 and image 1 is icon 370, which ImageOf
    // relies on.
    for (int id : kRowIcons)
        images.Add(RowPixmap(id));
    SetImages(images);
}

std::string CServerListModel::UserIdOfRow(int row) const {
    const CServerListRow* r = Row(row);
    return r ? r->userId : std::string();
}

void CServerListModel::SortByColumn(int column, bool ascending) {
    if (column < 0 || column >= SERVERS_COLUMNS)
        return;
    const std::vector<CServerListRow>& rows = Rows();
    std::vector<QString> texts;
    texts.reserve(rows.size());
    for (const CServerListRow& row : rows)
        texts.push_back(QString::fromStdString(row.texts[static_cast<std::size_t>(column)]));
    const int kind = ServerListColumn(column).sortKind;
    // A negated kind asks the sorter for descending order; order holds the source row indexes in
    // their new sequence.
    const std::vector<int> order = CListSortHelper::Order(texts, ascending ? kind : -kind);
    std::vector<CServerListRow> sorted;
    sorted.reserve(rows.size());
    for (int from : order)
        sorted.push_back(rows[static_cast<std::size_t>(from)]);
    SetRows(sorted);
}

int CServerListModel::ImageOf(const CServerListRow& row, int column) const {
    if (column != 0)
        return -1;
    // Only the first column has an image; any icon other than 369 shows image 1.
    return row.icon == kRowIcons[0] ? 0 : 1;
}

QVariant CServerListModel::RoleData(const CServerListRow& row, int role) const {
    if (role == kServerUserIdRole)
        return QString::fromStdString(row.userId);
    return {};
}

} // namespace velodar
