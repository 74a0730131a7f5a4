#include "controls/report/ListSortHelper.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <vector>

namespace velodar {

namespace {

// The role that carries a row's place in the new order while the model sorts.
constexpr int kRankRole = Qt::UserRole + 0x5a17;

// A 64-bit decimal integer the way _atoi64 reads it; out-of-range values saturate.
int64_t ReadInt64(const QString& text) {
    const QByteArray s = text.toLatin1();
    long long v = std::strtoll(s.constData(), nullptr, 10);
    return static_cast<int64_t>(v); // strtoll saturates at the limits on overflow
}

double ReadDouble(const QString& text) {
    const QByteArray s = text.toLatin1();
    double v = std::strtod(s.constData(), nullptr);
    // "nan" would compare neither way and break the order of the whole sort.
    return std::isnan(v) ? 0.0 : v;
}

int64_t SizeValue(QString text) {
    text.remove(QLatin1Char(','));
    text.replace(QStringLiteral("N/A"), QStringLiteral("99999999"));
    return ReadInt64(text);
}

} // namespace

CListSortHelper::CListSortHelper(QAbstractItemView* list, int column) : m_list(list), m_column(column) {}

int CListSortHelper::Compare(const QString& text1, const QString& text2, int sortValue) {
    const int sign = sortValue < 0 ? -1 : 1;
    const int kind = sortValue * sign;
    switch (kind) {
    case kSize: {
        const int64_t a = SizeValue(text1);
        const int64_t b = SizeValue(text2);
        // (a - b) * sign < 0, without the overflow of the subtraction.
        const bool before = sign > 0 ? a < b : a > b;
        return before ? -1 : 1;
    }
    case kText:
    case kText2: {
        const int c = text1.compare(text2, Qt::CaseInsensitive);
        return (c < 0 ? -1 : c > 0 ? 1 : 0) * sign;
    }
    case kFloat: {
        const double x1 = ReadDouble(text1);
        const double x2 = ReadDouble(text2);
        return x1 >= x2 ? sign : -sign;
    }
    default:
        return 0;
    }
}

std::vector<int> CListSortHelper::Order(const std::vector<QString>& texts, int sortValue) {
    std::vector<int> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    const bool up = sortValue > 0;
    const auto byKeys = [&](const auto& keys) {
        // Compare on sizes and decimals, both ways round, comes down to
        // "strictly before" on the values: ties keep their order.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const auto& ka = keys[static_cast<size_t>(a)];
            const auto& kb = keys[static_cast<size_t>(b)];
            return up ? ka < kb : kb < ka;
        });
    };
    const auto byValues = [&](auto read) {
        std::vector<decltype(read(QString()))> keys;
        keys.reserve(texts.size());
        for (const QString& text : texts)
            keys.push_back(read(text));
        byKeys(keys);
    };
    switch (up ? sortValue : -sortValue) {
    case kSize:
        byValues(SizeValue);
        break;
    case kFloat:
        byValues(ReadDouble);
        break;
    case kText:
    case kText2:
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = texts[static_cast<size_t>(a)].compare(texts[static_cast<size_t>(b)], Qt::CaseInsensitive);
            return up ? c < 0 : c > 0;
        });
        break;
    default:
        break; // an unknown kind compares every pair equal: the order stays
    }
    return order;
}

int CListSortHelper::SortKeyRole(int kind) { return kRankRole + 1 + kind; }

QVariant CListSortHelper::SortKey(const QString& text, int kind) {
    switch (kind) {
    case kSize: return QVariant::fromValue<qlonglong>(SizeValue(text));
    case kFloat: return ReadDouble(text);
    case kText:
    case kText2: return text.toCaseFolded();
    default: return {};
    }
}

void CListSortHelper::SetSortKey(QStandardItem& item, int kind) { item.setData(SortKey(item.text(), kind), SortKeyRole(kind)); }

bool CListSortHelper::Sort(bool ascending, int kind) {
    if (!m_list)
        return false;
    auto* model = qobject_cast<QStandardItemModel*>(m_list->model());
    if (!model || m_column < 0 || m_column >= model->columnCount())
        return false;

    const int rows = model->rowCount();
    // Every row's cell carries its key: the model sorts on it, stable both
    // ways round as the comparison is.
    bool keyed = kind >= kSize && kind <= kFloat;
    for (int r = 0; keyed && r < rows; ++r) {
        const QStandardItem* item = model->item(r, m_column);
        keyed = item && item->data(SortKeyRole(kind)).isValid();
    }
    if (keyed) {
        const int savedSortRole = model->sortRole();
        model->setSortRole(SortKeyRole(kind));
        model->sort(m_column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        model->setSortRole(savedSortRole);
        return true;
    }

    std::vector<QString> texts(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r)
        texts[static_cast<size_t>(r)] = model->index(r, m_column).data(Qt::DisplayRole).toString();

    const std::vector<int> order = Order(texts, ascending ? kind : -kind);

    // The rows move in one layout change: each row's items go whole to their
    // new place and the persistent indexes (the selection, the current row,
    // anything a page keeps) follow them. Taking and putting back every row
    // would move every persistent index once per row. The order goes to the
    // model as a rank in a role of the sorted column's items, set quietly:
    // no view shows it. (Writing to an item in a model looks for its row,
    // which can cost a walk over the rows each: lists that sort often give
    // their cells keys instead.)
    const int savedSortRole = model->sortRole();
    {
        const QSignalBlocker quiet(model);
        for (int i = 0; i < rows; ++i)
            if (QStandardItem* item = model->item(order[static_cast<size_t>(i)], m_column))
                item->setData(i, kRankRole);
    }
    model->setSortRole(kRankRole);
    model->sort(m_column, Qt::AscendingOrder);
    model->setSortRole(savedSortRole);
    {
        const QSignalBlocker quiet(model);
        for (int r = 0; r < rows; ++r)
            if (QStandardItem* item = model->item(r, m_column))
                item->setData(QVariant(), kRankRole);
    }
    return true;
}

} // namespace velodar
