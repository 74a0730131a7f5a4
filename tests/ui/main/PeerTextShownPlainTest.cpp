// Every widget that shows a text a peer, the service or a file name
// controls shows it as plain text, its tooltips included: markup in a note,
// a log line, a share's path or description, a user ID or a question is
// shown as the characters it is made of, never laid out (a picture, a
// heading, a table, a link).

#include <QApplication>
#include <QMessageBox>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/skin/PlainText.h"
#include "engine/core/EventSink.h"
#include "engine/registry/RegistryRoutines.h"
#include "engine/session/NoteStore.h"
#include "engine/store/SettingsCopies.h"
#include "ui/main/GuiQuestions.h"
#include "ui/main/LogList.h"
#include "ui/notes/NoteBoxDlg.h"
#include "ui/settings/EssentialPage.h"
#include "ui/settings/SettingsFixture.h"

using namespace velodar;

namespace {

// What Qt puts on the screen for a text in that format: for a tooltip (and
// a label left at Qt::AutoText) Qt guesses with Qt::mightBeRichText and lays
// markup out with its rich text engine, where a picture becomes one object
// character and the tags vanish.
QString AsShown(const QString& text, Qt::TextFormat format = Qt::AutoText) {
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich)
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// Texts with no '|' (the note store's separator) and no '\' (refused in a
// share's name), each of which Qt would lay out as markup.
const char* const kHostile[] = {
    "<img src=x width=20000 height=20000>",
    "<h1>big</h1><table width=5000><tr><td>cell</td></tr></table>",
    "<a href='file:///etc/passwd'>link</a> &amp; <b>bold</b>",
    "<p style='white-space:pre-wrap'>x</p>",
};

class PeerTextShownPlainTest : public test::SettingsFixture {
protected:
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget())
                delete w;
        test::SettingsFixture::TearDown();
    }
};

struct CShownCase {
    const char* where;
    // Builds the widget around the text; returns every text it shows for
    // it, as Qt would show it.
    std::function<std::vector<QString>(const std::string& text, test::RecordingSettingsHost& host)> show;
};

const CShownCase kCases[] = {
    {"the notes box's text column and its tooltip",
     [](const std::string& text, test::RecordingSettingsHost&) {
         const std::string stored = "amy|100|0|" + text;
         EXPECT_EQ(RegSetString(HKEY_LOCAL_MACHINE, CNoteStore::kKey, "0", stored.c_str()), 1);
         CNoteBoxDlg box([](const std::string&, const std::string&) { return 0; }, [] { return true; });
         box.OpenOrRefresh();
         std::vector<QString> shown;
         if (QTreeWidgetItem* item = box.List()->topLevelItem(0)) {
             shown.push_back(item->text(2));
             shown.push_back(AsShown(item->toolTip(2)));
         }
         return shown;
     }},
    {"the event log's line and its tooltip",
     [](const std::string& text, test::RecordingSettingsHost&) {
         g_nWriteLog = 0;
         CLogList log;
         log.AddLog("\"" + text + "\"(으)로 부터 8포인트를 받았습니다.", LOG_PAYMENT);
         std::vector<QString> shown;
         if (QTreeWidgetItem* item = log.topLevelItem(log.topLevelItemCount() - 1)) {
             shown.push_back(item->text(2));
             shown.push_back(AsShown(item->toolTip(2)));
         }
         return shown;
     }},
    {"the essential page's share and rights rows' tooltips",
     [](const std::string& text, test::RecordingSettingsHost& host) {
         bool exists = false;
         EXPECT_EQ(g_AppDatabase.AddShareFolder(&exists, "s", "/srv/" + text, text), 1);
         EXPECT_EQ(g_AppDatabase.AddPermission(&exists, "s", text, 3, text), 1);
         CEssentialPage page(host);
         std::vector<QString> shown;
         QTreeWidgetItem* folder = page.FolderList()->topLevelItem(0);
         if (!folder)
             return shown;
         shown.push_back(AsShown(folder->toolTip(1)));
         shown.push_back(AsShown(folder->toolTip(2)));
         page.FolderList()->setCurrentItem(folder);
         for (int i = 0; i < page.RightsList()->topLevelItemCount(); ++i) {
             QTreeWidgetItem* right = page.RightsList()->topLevelItem(i);
             if (right->text(0) == QString::fromStdString(text)) {
                 shown.push_back(AsShown(right->toolTip(0)));
                 shown.push_back(AsShown(right->toolTip(2)));
             }
         }
         return shown;
     }},
    {"a message box of the main window's questions",
     [](const std::string& text, test::RecordingSettingsHost&) {
         std::vector<QString> shown;
         QTimer::singleShot(0, [&shown] {
             for (QWidget* w : QApplication::topLevelWidgets())
                 if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                     shown.push_back(AsShown(box->text(), box->textFormat()));
                     box->accept();
                 }
         });
         CGuiQuestions questions;
         questions.Ask("\"" + text + "\"님의 파일을 받으시겠습니까?", EButtons::Ok);
         return shown;
     }},
};

} // namespace

TEST_F(PeerTextShownPlainTest, EveryWidgetShowsOutsideTextAsItStands) {
    for (const CShownCase& c : kCases) {
        for (const char* text : kHostile) {
            SCOPED_TRACE(std::string(c.where) + ": " + text);
            const std::vector<QString> shown = c.show(text, host);
            ASSERT_FALSE(shown.empty()) << "the widget showed nothing";
            for (const QString& s : shown)
                EXPECT_TRUE(s.contains(QString::fromUtf8(text))) << s.toStdString();
            // A fresh folder for the next text.
            g_AppDatabase.RemoveFolderPermissions("s");
            g_AppDatabase.DeleteShareFolder("s");
        }
    }
}

TEST(PlainToolTip, KeepsBlanksAndLinesAndLeavesNoTipEmpty) {
    EXPECT_TRUE(PlainToolTip(QString()).isEmpty());
    const QString text = QStringLiteral("두 줄\n  <b>둘째</b> & 끝");
    EXPECT_EQ(AsShown(PlainToolTip(text)), text);
    EXPECT_TRUE(Qt::mightBeRichText(PlainToolTip(QStringLiteral("plain"))));
}
