#pragma once
// The rows of the file search page: one row per answer, with the texts of
// the seven columns and the row's identity in its own roles (owner, the
// name as received, the virtual folder path, the size, the type), so no
// command reads an identity back from a shown text. Answers come in
// batches, each batch one insertion. Sorting moves whole rows and keeps the
// selection (persistent indexes follow their rows). Window thread only.

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace velodar {

struct CSearchRow {
    std::string userId;    // owner of the answering server (UTF-8)
    std::string name;      // as received
    std::string shownName; // forbidden parts masked with "*"
    std::string ext;
    std::string path;      // virtual folder path, "\" separated
    std::uint64_t size = 0;
    long ping = 0;         // the Ping column's value
    std::uint32_t type = 0; // 0 file, 1 folder
    bool IsFolder() const { return type == 1; }
};

enum ESearchRole : int {
    SEARCH_ROLE_OWNER = Qt::UserRole + 1,
    SEARCH_ROLE_NAME,
    SEARCH_ROLE_PATH,
    SEARCH_ROLE_SIZE,
    SEARCH_ROLE_TYPE,
};

class CSearchResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Appends the rows at the end in one insertion.
    void AddRows(std::vector<CSearchRow> rows);
    void Clear();
    // Sorts by the column's texts with its sort kind (stable).
    void SortByColumn(int column, bool ascending);

    const CSearchRow* Row(int row) const;
    QString Text(int row, int column) const;

private:
    struct CEntry {
        CSearchRow row;
        QString texts[7];
    };
    std::vector<CEntry> m_rows;
};

} // namespace velodar
