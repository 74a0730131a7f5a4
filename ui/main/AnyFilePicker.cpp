#include "ui/main/AnyFilePicker.h"

#include <QFileDialog>
#include <QFileSystemModel>

namespace velodar {

std::optional<std::string> PickAnyFile(QWidget* parent, const QString& title, const QString& startFolder) {
    // The toolkit's own dialog: the desktop's would read "*.*" as "names
    // with a dot" and hide the rest.
    QFileDialog dialog(parent, title, startFolder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(QString::fromUtf8(kAnyFileFilter));
    // The filter's words stay; what it lets through is every file.
    auto matchAll = [&dialog] {
        if (auto* model = dialog.findChild<QFileSystemModel*>())
            model->setNameFilters({QStringLiteral("*")});
    };
    matchAll();
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, matchAll);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

} // namespace velodar
