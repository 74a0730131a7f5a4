#include "controls/skin/AnyFilePicker.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QScreen>
#include <QTreeView>

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace velodar {

namespace {

// The picker's columns as the toolkit's file model has them.
constexpr int kNameColumn = 0;
constexpr int kSizeColumn = 1;
constexpr int kTypeColumn = 2;
constexpr int kDateColumn = 3;
// Room around a cell's text (its margins and the sort mark of the header).
constexpr int kCellRoom = 24;
// What the picker opens at, at least, where the screen allows it.
constexpr int kOpenWidth = 720;
constexpr int kOpenHeight = 440;

// The toolkit's file model writes sizes and times in the desktop's
// language (English month names under a C or English locale): the picker
// shows them in Korean words and digits, whatever the desktop speaks.
class CPickerTexts final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole && index.isValid()) {
            if (auto* files = qobject_cast<QFileSystemModel*>(sourceModel())) {
                const QModelIndex source = mapToSource(index);
                if (index.column() == kDateColumn)
                    return AnyFilePickerTimeText(files->lastModified(source));
                if (index.column() == kSizeColumn)
                    return files->isDir(source) ? QString() : AnyFilePickerSizeText(files->size(source));
                if (index.column() == kTypeColumn)
                    return AnyFilePickerTypeText(files->isDir(source), files->fileInfo(source).suffix());
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

int TextWidth(const QFontMetrics& fm, std::initializer_list<QString> texts) {
    int widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, fm.horizontalAdvance(text));
    return widest + kCellRoom;
}

// Every column but the name as wide as its title and the longest value it
// writes; the name takes the rest, so nothing is cut and nothing scrolls
// sideways at the size the picker opens.
void FitColumns(QTreeView* view) {
    QAbstractItemModel* model = view->model();
    if (!model)
        return;
    QHeaderView* header = view->header();
    const QFontMetrics fm(view->font());
    const QFontMetrics titles(header->font());
    const auto title = [&](int column) {
        return titles.horizontalAdvance(model->headerData(column, Qt::Horizontal).toString()) + kCellRoom;
    };
    const QDateTime widestTime(QDate(2088, 12, 28), QTime(23, 58));
    header->setStretchLastSection(false);
    header->resizeSection(kSizeColumn, std::max(title(kSizeColumn),
                                                TextWidth(fm, {AnyFilePickerSizeText(1023), AnyFilePickerSizeText(
                                                                   static_cast<qint64>(1018) << 30)})));
    // The kinds as the folder's files have them, once it is listed.
    const int kinds = static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(kTypeColumn);
    header->resizeSection(kTypeColumn, std::max({title(kTypeColumn), TextWidth(fm, {AnyFilePickerTypeText(false, QStringLiteral("mpeg"))}), kinds}));
    header->resizeSection(kDateColumn, std::max(title(kDateColumn), TextWidth(fm, {AnyFilePickerTimeText(widestTime)})));
    header->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
}

} // namespace

QString AnyFilePickerTimeText(const QDateTime& time) {
    return QLocale(QLocale::Korean, QLocale::SouthKorea).toString(time, QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString AnyFilePickerSizeText(qint64 bytes) {
    const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    if (bytes < 1024)
        return korean.toString(bytes) + QStringLiteral(" 바이트");
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes) / 1024;
    int unit = 0;
    while (value >= 1024 && unit + 1 < static_cast<int>(std::size(kUnits))) {
        value /= 1024;
        ++unit;
    }
    return korean.toString(value, 'f', 1) + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
}

QString AnyFilePickerTypeText(bool folder, const QString& suffix) {
    if (folder)
        return QStringLiteral("폴더");
    if (suffix.isEmpty())
        return QStringLiteral("파일");
    return suffix + QStringLiteral(" 파일");
}

namespace {

// What every picker of the program shares: the toolkit's own dialog in
// Korean words and digits, at least the size it opens at, every column but
// the name whole.
void PreparePicker(QFileDialog& dialog, QWidget* parent) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setProxyModel(new CPickerTexts(&dialog));
    QSize size = dialog.size().expandedTo(QSize(kOpenWidth, kOpenHeight));
    if (const QScreen* screen = parent ? parent->screen() : QApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    dialog.resize(size);
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        FitColumns(view);
        if (auto* files = dialog.findChild<QFileSystemModel*>())
            QObject::connect(files, &QFileSystemModel::directoryLoaded, view, [view] { FitColumns(view); });
    }
}

std::optional<std::string> RunPicker(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

} // namespace

std::optional<std::string> PickAnyFile(QWidget* parent, const QString& title, const QString& startFolder) {
    // The toolkit's own dialog: the desktop's would read "*.*" as "names
    // with a dot" and hide the rest.
    QFileDialog dialog(parent, title, startFolder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(QString::fromUtf8(kAnyFileFilter));
    PreparePicker(dialog, parent);
    // The filter's words stay; what it lets through is every file.
    auto matchAll = [&dialog] {
        if (auto* model = dialog.findChild<QFileSystemModel*>())
            model->setNameFilters({QStringLiteral("*")});
    };
    matchAll();
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, matchAll);
    return RunPicker(dialog);
}

std::optional<std::string> PickFolder(QWidget* parent, const QString& title, const QString& startFolder) {
    QFileDialog dialog(parent, title, startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    PreparePicker(dialog, parent);
    return RunPicker(dialog);
}

} // namespace velodar
