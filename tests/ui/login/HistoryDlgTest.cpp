// The history dialog over real registry values: which stored values show a
// list, and its three buttons and the double-click.

#include "LoginFixture.h"

#include "engine/browse/BrowseHistory.h"
#include "engine/registry/RegistryRoutines.h"
#include "ui/login/HistoryDlg.h"
#include "ui/login/HistoryPresenter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>

#include <cstring>

namespace velodar {
namespace {

using HistoryDlg = test::LoginFixture;

// Pads a wire id with NULs to kBrowseHistoryEntrySize bytes and cuts a longer one. With 20-byte
// entries, "bob" becomes its three letters followed by 17 zero bytes.
std::string Entry(const std::string& wireId) {
    std::string e(kBrowseHistoryEntrySize, '\0');
    std::memcpy(e.data(), wireId.data(), std::min(wireId.size(), e.size()));
    return e;
}

// Writes the bytes as the binary history value. The ASSERT ends only this helper on failure, and
// the test goes on.
void PutRaw(const std::string& bytes) {
    ASSERT_EQ(RegSetBinary(HKEY_LOCAL_MACHINE, kBrowseHistoryKey, kBrowseHistoryValue, bytes.data(),
                           static_cast<std::uint32_t>(bytes.size())),
              1);
}

bool Stored() { return RegValueExists(HKEY_LOCAL_MACHINE, kBrowseHistoryKey, kBrowseHistoryValue); }

// n entries "user0", "user1", ... as stored, then `extra` bytes of 'z'.
std::string Entries(int n, int extra = 0) {
    std::string raw;
    for (int i = 0; i < n; ++i)
        raw += Entry("user" + std::to_string(i));
    return raw + std::string(static_cast<size_t>(extra), 'z');
}

// Only a whole number of 20-byte entries from 1 to 30 gives rows. A partial entry (19 or 41
// bytes), a tail after 30 entries (610 bytes) or 31 entries gives an empty list, never a partial
// one.
TEST_F(HistoryDlg, OnlyAWholeListOfOneToThirtyEntriesShows) {
    const struct {
        const char* what;
        std::string raw;
        int shown;
    } cases[] = {
        {"0 bytes", "", 0},
        {"19 bytes", std::string(19, 'a'), 0},
        {"20 bytes", Entries(1), 1},
        {"40 bytes", Entries(2), 2},
        {"600 bytes", Entries(30), 30},
        {"610 bytes", Entries(30, 10), 0},
        {"620 bytes", Entries(31), 0},
        {"41 bytes", Entries(2, 1), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PutRaw(c.raw);
        // The presenter and a dialog built on the same stored value must agree on the row count.
        CHistoryPresenter p;
        p.Load();
        ASSERT_EQ(p.UserIds().size(), c.shown);
        for (int i = 0; i < c.shown; ++i)
            EXPECT_EQ(p.UserIds()[i], QStringLiteral("user%1").arg(i)); // in stored order
        CHistoryDlg dlg;
        EXPECT_EQ(dlg.List()->count(), c.shown);
    }
}

TEST_F(HistoryDlg, AMissingValueShowsAnEmptyList) {
    ASSERT_FALSE(Stored());
    CHistoryDlg dlg;
    EXPECT_EQ(dlg.List()->count(), 0);
}

TEST_F(HistoryDlg, IdsShowWholeAndInUtf8) {
    const std::string full(20, 'x');                // no terminator in its entry
    const std::string hangulWire = "\xB0\xA1\xB3\xAA"; // "가나" in CP949
    // Four 20-byte entries: one with no NUL, a CP949 id, "bob", and one all zero.
    PutRaw(full + Entry(hangulWire) + Entry("bob") + std::string(20, '\0'));
    CHistoryDlg dlg;
    ASSERT_EQ(dlg.List()->count(), 3); // the empty entry names nobody
    EXPECT_EQ(dlg.List()->item(0)->text(), QString::fromStdString(full));
    EXPECT_EQ(dlg.List()->item(1)->text(), QStringLiteral("가나"));
    EXPECT_EQ(dlg.List()->item(2)->text(), QStringLiteral("bob"));
    // The id is also kept under kUserIdRole, the value read when connecting.
    EXPECT_EQ(dlg.List()->item(1)->data(CHistoryDlg::kUserIdRole).toString(), QStringLiteral("가나"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("히스토리 관리"));
}

TEST_F(HistoryDlg, ConnectGivesTheSelectedIdEvenWithoutASelection) {
    PutRaw(Entries(3));
    {
        CHistoryDlg dlg;
        dlg.show();
        dlg.List()->setCurrentRow(1);
        dlg.ConnectButton()->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.SelectedUserId(), QStringLiteral("user1"));
    }
    {
        // With no current item and no selection, Connect still accepts, but the id comes back
        // empty.
        CHistoryDlg dlg;
        dlg.show();
        dlg.List()->clearSelection();
        dlg.List()->setCurrentItem(nullptr);
        dlg.ConnectButton()->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_TRUE(dlg.SelectedUserId().isEmpty());
    }
}

// The first row carries the current-item frame and is selected with it, so
// Enter connects to it; after a click on another row, to that one.
TEST_F(HistoryDlg, WhatLooksSelectedIsSelectedAndEnterConnectsToIt) {
    PutRaw(Entries(3));
    for (const int row : {0, 2}) {
        CHistoryDlg dlg;
        dlg.show();
        QListWidget* list = dlg.List();
        list->setFocus();
        // After show and focus, the first row is current and also selected, so what is framed is
        // what Enter connects to.
        ASSERT_NE(list->currentItem(), nullptr);
        EXPECT_TRUE(list->currentItem()->isSelected()) << "the current row looks selected but is not";
        EXPECT_EQ(list->selectedItems().size(), 1);
        if (row != 0) {
            // The press and release go to the viewport at the row's centre in viewport
            // coordinates, with the global point mapped from it, as a real click would be.
            const QPoint at = list->visualItemRect(list->item(row)).center();
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(list->viewport()->mapToGlobal(at)),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(list->viewport(), &press);
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(list->viewport()->mapToGlobal(at)),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(list->viewport(), &release);
            EXPECT_EQ(list->currentRow(), row);
            EXPECT_TRUE(list->currentItem()->isSelected());
        }
        // Return on the list accepts and hides the dialog, using the selected row.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &enter);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.SelectedUserId(), QStringLiteral("user%1").arg(row));
    }
    // An empty history: nothing current, nothing selected.
    PutRaw({});
    CHistoryDlg empty;
    EXPECT_EQ(empty.List()->currentItem(), nullptr);
}

TEST_F(HistoryDlg, DoubleClickConnectsToTheItem) {
    PutRaw(Entries(3));
    CHistoryDlg dlg;
    // The dialog is sized so that row 2 is visible and its rect lies inside the viewport. Press
    // and release come before the double-click, as from a real mouse.
    dlg.resize(300, 240);
    dlg.show();
    QListWidget* list = dlg.List();
    const QPoint at = list->visualItemRect(list->item(2)).center();
    QWidget* viewport = list->viewport();
    const QPointF local(at);
    const QPointF global(viewport->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &release);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &dbl);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.SelectedUserId(), QStringLiteral("user2"));
}

TEST_F(HistoryDlg, ClearEmptiesTheStoredHistoryAndTheList) {
    PutRaw(Entries(2));
    CHistoryDlg dlg;
    dlg.show();
    ASSERT_EQ(dlg.List()->count(), 2);
    // Clearing removes the stored value itself, not just the rows, and leaves the dialog open.
    dlg.ClearButton()->click();
    EXPECT_EQ(dlg.List()->count(), 0);
    EXPECT_FALSE(Stored());
    EXPECT_TRUE(dlg.isVisible()); // clearing does not close
    // The next browse starts a new list.
    ASSERT_EQ(AddToBrowseHistory("carol"), 1);
    CHistoryDlg again;
    ASSERT_EQ(again.List()->count(), 1);
    EXPECT_EQ(again.List()->item(0)->text(), QStringLiteral("carol"));
}

TEST_F(HistoryDlg, CloseCancels) {
    PutRaw(Entries(2));
    CHistoryDlg dlg;
    dlg.show();
    dlg.List()->setCurrentRow(0);
    // Close rejects, ignores the current row and leaves the stored history in place.
    dlg.CloseButton()->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(dlg.SelectedUserId().isEmpty());
    EXPECT_TRUE(Stored());
}

} // namespace
} // namespace velodar
