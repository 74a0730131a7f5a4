// The friend manager's windows offscreen: the tabs and the start tab, the
// preset add that opens only once the manager shows, whole rows with their
// identity in the item data, Enter on a page, and the entry dialogs' byte
// limits and their refusal of an empty ID.

#include "ui/friends/FriendManageDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QImage>
#include <QMap>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "FriendsTestUi.h"
#include "controls/skin/SkinButton.h"
#include "engine/transfer/TransferFixture.h"
#include "support/WaitFor.h"
#include "support/qt/RecordingHost.h"
#include "ui/friends/UserEntryDlg.h"

using namespace velodar;

namespace {

class RecordingPresetUi : public test::ScriptedUserListUi {
public:
    // Records whether the manager was visible at the moment the preset add was asked, then answers
    // from the scripted entries. While dialog is null the answer is recorded as false.
    std::optional<CUserListRow> AskAdd(const CUserListRow& preset) override {
        visibleWhenAsked = dialog && dialog->isVisible();
        return test::ScriptedUserListUi::AskAdd(preset);
    }
    QWidget* dialog = nullptr;
    bool visibleWhenAsked = false;
};

// Each test gets a host that records the calls the manager makes.
class FriendManageDlgTest : public test::TransferFixture {
protected:
    test::RecordingHost host;
};

} // namespace

// Built with start tab 1 and a preset ID, the manager opens on the deny tab. It asks the preset
// add only once it is shown and visible, and the scripted answer lands on that tab with its
// description kept verbatim, markup included.
TEST_F(FriendManageDlgTest, TabsAndThePresetAddOnceTheManagerShows) {
    RecordingPresetUi ui;
    ui.entries = {CUserListRow{"가나다라마바사아자차", "설명 그대로 <b>x</b>"}};
    CFriendManageDlg dlg(host, 1, "가나다라마바사아자차", nullptr, &ui);
    ui.dialog = &dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("친구 관리"));
    ASSERT_EQ(dlg.Tabs()->count(), 2);
    EXPECT_EQ(dlg.Tabs()->tabText(0), QStringLiteral("친구 목록"));
    EXPECT_EQ(dlg.Tabs()->tabText(1), QStringLiteral("접근 거부자 목록"));
    EXPECT_EQ(dlg.Tabs()->currentIndex(), 1);
    EXPECT_TRUE(ui.adds.empty()) << "nothing is asked before the manager shows";
    dlg.show();
    // The preset add arrives through the event loop after show, so events are processed until it
    // is asked.
    ASSERT_TRUE(test::WaitFor([&] {
        QApplication::processEvents();
        return !ui.adds.empty();
    }));
    EXPECT_TRUE(ui.visibleWhenAsked);
    EXPECT_EQ(ui.adds, (std::vector<std::string>{"가나다라마바사아자차"}));
    QTreeWidget* list = dlg.Page(1)->List();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("가나다라마바사아자차"));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("설명 그대로 <b>x</b>"));
    EXPECT_EQ(dlg.Page(0)->List()->topLevelItemCount(), 0) << "the friend list is another table";
    // Shown whole: the columns are as wide as their texts.
    EXPECT_GE(list->columnWidth(0), list->fontMetrics().horizontalAdvance(list->topLevelItem(0)->text(0)));
    // Both columns are at least as wide as their texts, so neither the ID nor the description is
    // cut.
    EXPECT_GE(list->columnWidth(1), list->fontMetrics().horizontalAdvance(list->topLevelItem(0)->text(1)));
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("사용자 ID"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("설명"));

    // The selected row's identity comes from its data, whole.
    dlg.Page(1)->SelectRow(0);
    // Selected reads the identity from the row's item data. The ten-letter ID is 20 CP949 bytes,
    // the ID limit checked in the next test.
    const auto selected = dlg.Page(1)->Selected();
    ASSERT_TRUE(selected.has_value());
    EXPECT_EQ(selected->userId, "가나다라마바사아자차");

    // Enter and Escape on a page neither close the manager nor press a button.
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        // Return and Escape go to the list itself. The manager stays visible and no second add is
        // asked, so no default button fired.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(list, &press);
    }
    QApplication::processEvents();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(ui.adds.size(), 1u);

    // The friend tab's own add, through its button.
    dlg.Tabs()->setCurrentIndex(0);
    // The scripted answer is now "bob", which the friend tab's Add button must place on its own
    // list.
    ui.entries = {CUserListRow{"bob", ""}};
    dlg.Page(0)->Button(CFriendListPage::BUTTON_ADD)->click();
    ASSERT_EQ(dlg.Page(0)->List()->topLevelItemCount(), 1);
    EXPECT_EQ(dlg.Page(0)->List()->topLevelItem(0)->text(0), QStringLiteral("bob"));
    dlg.CloseButton()->click();
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(FriendManageDlgTest, EntryDialogsCountCp949BytesAndTheAddDialogNeedsAnId) {
    std::vector<std::string> said;
    CUserIdDlg add(CUserIdDlg::Add, {"", ""}, nullptr, [&](const std::string& t) { said.push_back(t); });
    EXPECT_EQ(add.windowTitle(), QStringLiteral("추가"));
    struct Case {
        const char* typed;
        const char* kept;
    };
    // The ID edit keeps at most 20 CP949 bytes and drops whole characters only. For example, "a"
    // plus ten Korean letters is 21 bytes, so the last letter goes, leaving 19 bytes, since a half
    // letter is never kept.
    const Case ids[] = {
        {"가나다라마바사아자차", "가나다라마바사아자차"},     // 20 bytes: whole
        {"가나다라마바사아자차카", "가나다라마바사아자차"},   // 22: the last character goes
        {"abcdefghijklmnopqrstu", "abcdefghijklmnopqrst"},
        {"a가나다라마바사아자차", "a가나다라마바사아자"},     // never half a character
    };
    for (const Case& c : ids) {
        add.IdEdit()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(add.IdEdit()->text().toStdString(), c.kept) << c.typed;
    }
    // The description keeps 50 characters out of the 60 typed.
    add.DescriptionEdit()->setText(QString(60, QChar(u'x')));
    EXPECT_EQ(add.DescriptionEdit()->text().size(), 50);

    // Once shown, OK with an empty ID reports the fixed prompt and keeps the dialog open. Enter in
    // the description field then accepts it, and the ID keeps its spaces.
    add.show();
    add.IdEdit()->clear();
    add.OkButton()->click();
    EXPECT_TRUE(add.isVisible()) << "an empty ID keeps the dialog open";
    EXPECT_EQ(said, (std::vector<std::string>{"아이디를 입력하고 확인을 누르세요"}));
    add.IdEdit()->setText(QStringLiteral(" 밥 "));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(add.DescriptionEdit(), &enter);
    EXPECT_EQ(add.result(), QDialog::Accepted) << "Enter in a field confirms";
    EXPECT_EQ(add.Entry().userId, " 밥 ") << "nothing is trimmed";

    // The change dialog is filled from the given entry and accepts an empty ID without any
    // message, so said still holds only the one prompt.
    CUserIdDlg change(CUserIdDlg::Change, {"bob", "old"}, nullptr, [&](const std::string& t) { said.push_back(t); });
    EXPECT_EQ(change.windowTitle(), QStringLiteral("변경"));
    EXPECT_EQ(change.IdEdit()->text(), QStringLiteral("bob"));
    EXPECT_EQ(change.DescriptionEdit()->text(), QStringLiteral("old"));
    change.show();
    change.IdEdit()->clear();
    change.OkButton()->click();
    EXPECT_EQ(change.result(), QDialog::Accepted) << "the change dialog takes an empty ID";
    EXPECT_EQ(said.size(), 1u);
}

// Two entries are added to each list. On each page, row 1 is selected and grabbed with the focus
// on the list and then away from it, and some pixel must differ from the row's most common colour
// by more than 90 grey levels.
TEST_F(FriendManageDlgTest, TheSelectedRowReadsOnBothPagesWithAndWithoutTheFocus) {
    bool exists = false;
    for (const char* id : {"alice", "가나다라마바사아자차"}) {
        // Each database call must return 1. The exists out-parameter is not checked.
        ASSERT_EQ(g_AppDatabase.AddFriend(&exists, id, "지울 사람"), 1);
        ASSERT_EQ(g_AppDatabase.AddBlackList(&exists, id, "지울 사람"), 1);
    }
    test::ScriptedUserListUi ui;
    CFriendManageDlg dlg(host, 0, "", nullptr, &ui);
    dlg.show();
    QApplication::processEvents();
    for (int page = 0; page < 2; ++page) {
        dlg.Tabs()->setCurrentIndex(page);
        QTreeWidget* list = dlg.Page(page)->List();
        ASSERT_EQ(list->topLevelItemCount(), 2);
        dlg.Page(page)->SelectRow(1);
        for (bool focused : {true, false}) {
            if (focused)
                list->setFocus();
            else
                dlg.Tabs()->setFocus();
            QApplication::processEvents();
            // Only the selected row's rectangle is grabbed from the viewport, so the counts
            // describe that row alone.
            const QRect row = list->visualItemRect(list->topLevelItem(1));
            const QImage image = list->viewport()->grab(row).toImage();
            // The row's ground and the darkest and lightest pixels on it: the
            // text must stand off its ground.
            QMap<QRgb, int> counts;
            // Each colour's pixel count is tallied, forming a histogram of the row.
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    ++counts[image.pixel(x, y)];
            // The ground is the most frequent colour, taken to be the selection fill. Because the
            // comparison is strict, ties keep the lowest colour key in the QMap's order.
            QRgb ground = 0;
            int most = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                if (it.value() > most) {
                    most = it.value();
                    ground = it.key();
                }
            int farthest = 0;
            // qGray gives a 0–255 level, and farthest is the largest gap between any colour on the
            // row and the ground.
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                farthest = std::max(farthest, std::abs(qGray(it.key()) - qGray(ground)));
            EXPECT_GT(farthest, 90) << "page " << page << (focused ? " focused" : " unfocused")
                                     << ": the selected row's text hardly differs from its ground";
        }
    }
}
