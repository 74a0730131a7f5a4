// The upload's file picker: its filter reads as the program words it, and
// it still lets every file be chosen, a name without a dot too.

#include "ui/main/AnyFilePicker.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

#include "support/TempDir.h"

using namespace velodar;

namespace {

// Opens the picker on a temporary folder holding one file without a dot and one with, while a
// polling timer waits for the modal file dialog's model to list both. It then records the name
// filters and whether each file is enabled, selects README and accepts, so PickAnyFile returns
// that file's full path. A ten-second single shot closes any modal still up, so a failing run
// still returns.
TEST(AnyFilePicker, ItsOneFilterReadsAsWordedAndLetsEveryFileBeChosen) {
    test::TempDir dir;
    for (const char* name : {"README", "노래.mp3"})
        std::ofstream(dir.Path() / name) << "x";
    const QString folder = QString::fromStdString(dir.Str());

    QStringList filters;
    bool dotlessEnabled = false;
    bool dottedEnabled = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto* model = dialog->findChild<QFileSystemModel*>();
        if (!model)
            return;
        const QModelIndex dotless = model->index(folder + QStringLiteral("/README"));
        const QModelIndex dotted = model->index(folder + QStringLiteral("/노래.mp3"));
        if (!dotless.isValid() || !dotted.isValid())
            return; // still listing
        // Stopped before accepting, so a later tick never acts on the dialog a second time.
        poll.stop();
        filters = dialog->nameFilters();
        dotlessEnabled = model->flags(dotless).testFlag(Qt::ItemIsEnabled);
        dottedEnabled = model->flags(dotted).testFlag(Qt::ItemIsEnabled);
        dialog->selectFile(QStringLiteral("README"));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    poll.start(20);
    QTimer::singleShot(10000, [] {
        if (QWidget* w = QApplication::activeModalWidget())
            w->close();
    });
    const auto chosen = PickAnyFile(nullptr, QStringLiteral("업로드할 파일을 선택해 주세요"), folder);
    // The one filter is "*.*", yet README, which has no dot, must still be enabled.
    EXPECT_EQ(filters, QStringList{QString::fromUtf8("모든 파일(*.*)")});
    EXPECT_TRUE(dotlessEnabled) << "a name without a dot is greyed out";
    EXPECT_TRUE(dottedEnabled);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, dir.Str() + "/README");
}

} // namespace
