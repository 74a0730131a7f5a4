// Browsing a velodar-node peer through the page: the root "B의 서버", a
// share and a sub-folder, a share whose name looks like markup, the adult
// gating by age, and the page's own tree selections that request nothing.

#include <QHeaderView>
#include <QKeyEvent>

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ExplorerFixture.h"
#include "controls/report/ListCtrlEx.h"
#include "controls/skin/FlatEdit.h"
#include "controls/skin/HtmlStatic.h"
#include "controls/skin/SkinButton.h"
#include "controls/skin/HtmlTokenizer.h"
#include "engine/core/Globals.h"
#include "engine/session/AccountGlobals.h"
#include "ui/explorer/ExplorerPathLine.h"
#include "ui/settings/ShareTexts.h"

using namespace velodar;

namespace {

class ExplorerBrowseTest : public test::ExplorerFixture {};

// The text the path line shows, read as the plain text it must be: no
// markup of the peer's names may take effect.
QString Shown(const CExplorerPathLine& line) {
    EXPECT_EQ(line.textFormat(), Qt::PlainText);
    return line.text();
}

} // namespace

TEST_F(ExplorerBrowseTest, BrowsesTheRootAShareAndASubFolder) {
    std::filesystem::create_directories(Share("B") / "sub");
    std::ofstream(Share("B") / "top.txt") << "hello";
    std::ofstream(Share("B") / "sub" / "inner.bin") << std::string(1234567, 'x');
    window->SelectPage(0);
    BrowseB();

    EXPECT_EQ(window->CurrentPage(), 3) << "the listing brings page 3 forward";
    CExplorerPresenter& p = page->Presenter();
    ASSERT_EQ(p.Tree().rowCount(), 1);
    EXPECT_EQ(p.Tree().item(0)->text(), QStringLiteral("B의 서버"));
    EXPECT_EQ(page->IdEdit()->text(), QStringLiteral("B"));
    EXPECT_TRUE(p.Connected());
    EXPECT_TRUE(p.StatusTimer().isActive());
    EXPECT_EQ(p.StatusTimer().interval(), 5000);
    EXPECT_FALSE(page->ConnectButton()->isEnabled());
    EXPECT_TRUE(page->DisconnectButton()->isEnabled());
    const int share = RowOf("s");
    EXPECT_EQ(p.List().index(share, 0).data().toString(), QStringLiteral("s"));
    EXPECT_EQ(p.List().headerData(0, Qt::Horizontal).toString(), QStringLiteral("폴더"));
    ASSERT_TRUE(p.Rights("s").has_value());
    EXPECT_EQ(p.List().index(share, 2).data().toString().toStdString(), RightsText(*p.Rights("s")));
    EXPECT_TRUE(TreeItem({"s"}).isValid());

    Enter("s", "\\s");
    EXPECT_FALSE(p.RootView());
    EXPECT_EQ(p.List().headerData(2, Qt::Horizontal).toString(), QStringLiteral("크기(byte)"));
    ASSERT_TRUE(Spin([&] { return RowOf("sub") >= 0 && RowOf("top.txt") >= 0; }));
    EXPECT_EQ(p.List().index(RowOf("sub"), 1).data().toString(), QStringLiteral("파일폴더"));
    EXPECT_EQ(p.List().index(RowOf("top.txt"), 1).data().toString(), QStringLiteral("txt"));
    EXPECT_EQ(p.List().index(RowOf("top.txt"), 2).data().toString(), QStringLiteral("5"));
    EXPECT_TRUE(TreeItem({"s", "sub"}).isValid()) << "sub-folders met in listings join the tree";

    Enter("sub", "\\s\\sub");
    EXPECT_EQ(p.PathLine(), QStringLiteral("현재 경로 : >s>sub"));
    EXPECT_EQ(Shown(*page->PathLine()), QStringLiteral("현재 경로 : >s>sub"));
    ASSERT_TRUE(Spin([&] { return RowOf("inner.bin") >= 0; }));
    EXPECT_EQ(p.List().index(RowOf("inner.bin"), 2).data().toString(), QStringLiteral("1,234,567"));
    EXPECT_EQ(p.RowSize(RowOf("inner.bin")), 1234567u);
    EXPECT_EQ(page->Tree()->currentIndex(), TreeItem({"s", "sub"}));

    // The page selected the tree's items itself all along: the only
    // listings asked for are the two the double clicks made.
    EXPECT_EQ(requests->lists, (std::vector<std::string>{"\\s", "\\s\\sub"}));
    // "위로" and the user's own tree change each ask once.
    page->RunCommand(CMD_EXP_UP);
    ASSERT_TRUE(Spin([&] { return p.CurrentPath() == "\\s"; }));
    ClickTreeItem(TreeItem({}));
    ASSERT_TRUE(Spin([&] { return p.CurrentPath() == "\\" && p.RootView(); }));
    EXPECT_EQ(requests->lists, (std::vector<std::string>{"\\s", "\\s\\sub", "\\s", "\\"}));
}

TEST_F(ExplorerBrowseTest, AProgrammaticSelectionSendsNothingAndTheUsersKeysDo) {
    std::filesystem::create_directories(Share("B") / "a");
    std::filesystem::create_directories(Share("B") / "b");
    BrowseB();
    Enter("s", "\\s");
    ASSERT_TRUE(Spin([&] { return TreeItem({"s", "a"}).isValid() && TreeItem({"s", "b"}).isValid(); }));
    const std::size_t before = requests->lists.size();
    // The page selects and expands on its own, many times over.
    page->Tree()->selectionModel()->setCurrentIndex(TreeItem({"s", "a"}), QItemSelectionModel::ClearAndSelect);
    page->Tree()->setCurrentIndex(TreeItem({"s", "b"}));
    page->Tree()->setCurrentIndex(TreeItem({}));
    page->OnBrowseReport([&] {
        CBrowseReport r;
        r.kind = CBrowseReport::Path;
        r.generation = core->Browser().Generation();
        r.path = "\\s\\a";
        return r;
    }());
    QApplication::processEvents();
    EXPECT_EQ(requests->lists.size(), before) << "selections the page made must not request listings";

    // A key press in the tree is the user's change.
    page->Tree()->setFocus();
    page->Tree()->setCurrentIndex(TreeItem({"s", "a"}));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(page->Tree(), &down);
    ASSERT_EQ(requests->lists.size(), before + 1);
    EXPECT_EQ(requests->lists.back(), "\\s\\b");
    ASSERT_TRUE(Spin([&] { return page->Presenter().CurrentPath() == "\\s\\b"; }));
    QApplication::processEvents();
    EXPECT_EQ(requests->lists.size(), before + 1) << "the answer's own selection asks for nothing more";
}

TEST_F(ExplorerBrowseTest, AShareNamedLikeMarkupIsShownLiterally) {
    const std::filesystem::path odd = Home("B") + "/odd";
    std::filesystem::create_directories(odd);
    Ok(*bob, "share add <b>x " + odd.string());
    BrowseB();
    ASSERT_TRUE(Spin([&] { return RowOf("<b>x") >= 0; }));
    EXPECT_EQ(page->Presenter().List().index(RowOf("<b>x"), 0).data().toString(), QStringLiteral("<b>x"));
    EXPECT_TRUE(TreeItem({"<b>x"}).isValid());
    Enter("<b>x", "\\<b>x");
    EXPECT_EQ(Shown(*page->PathLine()), QStringLiteral("현재 경로 : ><b>x"));
}

TEST_F(ExplorerBrowseTest, AdultFoldersNeedTheAgeOf19) {
    std::filesystem::create_directories(Share("B") / "sub");
    Ok(*bob, "right set s alice 11");
    BrowseB();
    ASSERT_EQ(page->Presenter().Rights("s"), 11);
    Enter("s", "\\s");
    ASSERT_TRUE(Spin([&] { return TreeItem({"s", "sub"}).isValid(); }));
    const std::size_t before = requests->lists.size();

    g_nAccountAge = 17;
    ClickTreeItem(TreeItem({"s", "sub"}));
    QApplication::processEvents();
    EXPECT_EQ(requests->lists.size(), before);
    EXPECT_TRUE(LogHas(kExpAdultFolderLog));
    // A double click on the adult share in the root view is refused too.
    ClickTreeItem(TreeItem({}));
    ASSERT_TRUE(Spin([&] { return page->Presenter().RootView() && RowOf("s") >= 0; }));
    const std::size_t atRoot = requests->lists.size();
    emit page->List()->doubleClicked(page->Presenter().List().index(RowOf("s"), 0));
    EXPECT_EQ(requests->lists.size(), atRoot);

    g_nAccountAge = 19;
    Enter("s", "\\s");
    ASSERT_TRUE(Spin([&] { return TreeItem({"s", "sub"}).isValid(); }));
    ClickTreeItem(TreeItem({"s", "sub"}));
    ASSERT_TRUE(Spin([&] { return page->Presenter().CurrentPath() == "\\s\\sub"; }));
    EXPECT_EQ(requests->lists.back(), "\\s\\sub");
}

TEST_F(ExplorerBrowseTest, SizeColumnSortsWithFlagsKeptForTheProgramsLife) {
    std::ofstream(Share("B") / "big.bin") << std::string(3000, 'x');
    std::ofstream(Share("B") / "small.bin") << std::string(20, 'x');
    std::ofstream(Share("B") / "mid.bin") << std::string(1000, 'x');
    BrowseB();
    // The root view does not sort.
    const bool flag = CExplorerPresenter::SortFlag(2);
    EXPECT_FALSE(page->Presenter().OnColumnClick(2).has_value());
    EXPECT_EQ(CExplorerPresenter::SortFlag(2), flag);
    Enter("s", "\\s");
    ASSERT_TRUE(Spin([&] { return RowOf("big.bin") >= 0 && RowOf("small.bin") >= 0 && RowOf("mid.bin") >= 0; }));
    // The files in list order (the peer may list a ".." row too).
    auto order = [&] {
        std::vector<std::string> names;
        for (int r = 0; r < page->Presenter().List().rowCount(); ++r)
            if (!page->Presenter().RowIsFolder(r))
                names.push_back(page->Presenter().RowName(r));
        return names;
    };
    std::vector<bool> flags;
    for (int i = 0; i < 3; ++i) {
        emit page->List()->header()->sectionClicked(2);
        flags.push_back(CExplorerPresenter::SortFlag(2));
        const std::vector<std::string> names = order();
        if (flags.back())
            EXPECT_EQ(names, (std::vector<std::string>{"small.bin", "mid.bin", "big.bin"}));
        else
            EXPECT_EQ(names, (std::vector<std::string>{"big.bin", "mid.bin", "small.bin"}));
        // The sizes move with their rows.
        EXPECT_EQ(page->Presenter().RowSize(RowOf("small.bin")), 20u);
        EXPECT_EQ(page->Presenter().RowSize(RowOf("big.bin")), 3000u);
    }
    EXPECT_EQ(flags, (std::vector<bool>{!flag, flag, !flag}));
}

TEST_F(ExplorerBrowseTest, TheOwnServerIsBrowsedOnThisMachineAtTheListenersPort) {
    // Whatever address a page hands over for this user's own ID, the
    // session goes to the own file server on loopback.
    window->ExplorePeer(htonl(0x0A0000FE), htons(9), "alice");
    ASSERT_TRUE(Spin([this] { return page->Presenter().ServerId() == "alice" && RowOf("mine") >= 0; }))
        << LogText();
    EXPECT_EQ(page->Presenter().Tree().item(0)->text(), QStringLiteral("alice의 서버"));
}
