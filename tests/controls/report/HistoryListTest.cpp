#include "controls/report/HistoryComboBox.h"
#include "controls/report/HistoryList.h"
#include "controls/report/ProfileFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include <cstdlib>

namespace velodar {
namespace {

const QString kSection = QStringLiteral("__fileserver__");
const QString kPrefix = QStringLiteral("__findfile_ext__");

class HistoryTest : public ::testing::Test {
protected:
    QString Path() const { return QString::fromStdString((m_dir / "velodar.ini").string()); }
    CProfileFile Profile() const { return CProfileFile(Path()); }
    void Store(int count) {
        CProfileFile p = Profile();
        for (int i = 0; i < count; ++i)
            p.WriteString(kSection, kPrefix + QString::number(i), QStringLiteral("ext%1").arg(i));
    }
    QString Entry(int i) const {
        QString v;
        return Profile().GetString(kSection, kPrefix + QString::number(i), &v) ? v : QStringLiteral("<none>");
    }
    test::TempDir m_dir;
};

TEST_F(HistoryTest, ProfileWritesReadsAndDeletesAcrossSections) {
    CProfileFile p = Profile();
    EXPECT_TRUE(p.WriteString(QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("1")));
    EXPECT_TRUE(p.WriteString(QStringLiteral("b"), QStringLiteral("k"), QStringLiteral("한글 값")));
    // Section "A" is the same section as "a", so K2 joins the keys written first.
    EXPECT_TRUE(p.WriteString(QStringLiteral("A"), QStringLiteral("K2"), QStringLiteral("2")));
    QString v;
    ASSERT_TRUE(p.GetString(QStringLiteral("A"), QStringLiteral("K"), &v)); // names ignore case
    EXPECT_EQ(v, QStringLiteral("1"));
    ASSERT_TRUE(p.GetString(QStringLiteral("b"), QStringLiteral("k"), &v));
    EXPECT_EQ(v, QStringLiteral("한글 값"));
    ASSERT_TRUE(p.GetString(QStringLiteral("a"), QStringLiteral("k2"), &v));
    EXPECT_EQ(v, QStringLiteral("2"));

    // Writing an empty value deletes the key, while the same key in section b is untouched.
    EXPECT_TRUE(p.WriteString(QStringLiteral("a"), QStringLiteral("k"), QString()));
    EXPECT_FALSE(p.GetString(QStringLiteral("a"), QStringLiteral("k"), &v));
    EXPECT_TRUE(p.GetString(QStringLiteral("b"), QStringLiteral("k"), &v));

    // A value cannot add lines (and so entries) to the file.
    EXPECT_TRUE(p.WriteString(QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("1\nevil=2")));
    EXPECT_FALSE(p.GetString(QStringLiteral("a"), QStringLiteral("evil"), &v));
}

TEST_F(HistoryTest, DefaultProfileIsVelodarIniInProgramFolder) {
    // The old value is saved first and restored afterwards so later tests see the environment
    // unchanged; setenv and unsetenv are POSIX calls.
    const char* old = std::getenv("VELODAR_HOME");
    std::string saved = old ? old : "";
    setenv("VELODAR_HOME", m_dir.Str().c_str(), 1);
    // With VELODAR_HOME set, the default profile is velodar.ini directly inside that folder.
    EXPECT_EQ(CProfileFile::DefaultPath(), Path());
    if (old)
        setenv("VELODAR_HOME", saved.c_str(), 1);
    else
        unsetenv("VELODAR_HOME");
}

TEST_F(HistoryTest, LoadStopsAtMaximumAndAppendsClearItem) {
    Store(12);
    CHistoryList h(Profile());
    h.LoadHistory(true, kSection, kPrefix);
    // Twelve entries are stored but only ten load, ext0 to ext9, and the clear item follows them,
    // giving 11.
    ASSERT_EQ(h.Items().size(), 11);
    EXPECT_EQ(h.Items()[0], QStringLiteral("ext0"));
    EXPECT_EQ(h.Items()[9], QStringLiteral("ext9"));
    EXPECT_EQ(h.Items()[10], CHistoryList::kClearItemText);
}

TEST_F(HistoryTest, LoadEndsAtFirstEmptyEntry) {
    Store(5);
    // The empty value deletes entry 2, so loading stops there and ext3 and ext4 are never read
    // although they stay stored; false means no clear item.
    Profile().WriteString(kSection, kPrefix + QStringLiteral("2"), QStringLiteral(""));
    CHistoryList h(Profile());
    h.LoadHistory(false, kSection, kPrefix);
    EXPECT_EQ(h.Items(), (QStringList{QStringLiteral("ext0"), QStringLiteral("ext1")}));
}

TEST_F(HistoryTest, LoadWithoutSectionLoadsNothingAndAddAppends) {
    Store(3);
    CHistoryList h(Profile());
    // An empty section or an empty prefix loads nothing; here AddString appends in call order,
    // returns the new index and keeps surrounding spaces.
    h.LoadHistory(true, QString(), kPrefix);
    h.LoadHistory(true, kSection, QString());
    EXPECT_TRUE(h.Items().isEmpty());
    EXPECT_EQ(h.AddString(QStringLiteral(" a ")), 0);
    EXPECT_EQ(h.AddString(QStringLiteral("b")), 1);
    EXPECT_EQ(h.Items(), (QStringList{QStringLiteral(" a "), QStringLiteral("b")}));
    // Saving a list that was never loaded writes nothing, not even the edit text "c".
    h.SaveHistory(true, QStringLiteral("c"));
    EXPECT_EQ(Entry(0), QStringLiteral("ext0")); // nothing written
}

TEST_F(HistoryTest, AddPutsNewestFirstTrimmedAndDropsCopyInOtherCase) {
    CHistoryList h(Profile());
    h.LoadHistory(true, kSection, kPrefix);
    h.AddString(QStringLiteral("AVI"));
    h.AddString(QStringLiteral("mp3"));
    // The list is now jpg, mp3, AVI, then the clear item.
    h.AddString(QStringLiteral("jpg"));
    // "avi" differs from the third item only in case
    EXPECT_EQ(h.AddString(QStringLiteral("  avi ")), 0);
    // AddString returned index 0 and the old AVI is gone, leaving three entries before the clear
    // item.
    EXPECT_EQ(h.Items(), (QStringList{QStringLiteral("avi"), QStringLiteral("jpg"), QStringLiteral("mp3"),
                                      CHistoryList::kClearItemText}));
    EXPECT_EQ(h.CurrentIndex(), 0);
    // Adding the top item again keeps one copy.
    h.AddString(QStringLiteral("AVI"));
    EXPECT_EQ(h.Items().count(QStringLiteral("AVI")) + h.Items().count(QStringLiteral("avi")), 1);
}

TEST_F(HistoryTest, MaximumCutsOldestAndKeepsClearItemLast) {
    for (bool clearItem : {false, true}) {
        CHistoryList h(Profile());
        h.LoadHistory(clearItem, kSection, kPrefix);
        // The clear item does not count toward the maximum of 3, so six adds leave the newest
        // three, plus the clear item when it is shown.
        h.SetMaxHistoryItems(3);
        for (int i = 0; i < 6; ++i)
            h.AddString(QStringLiteral("e%1").arg(i));
        QStringList want{QStringLiteral("e5"), QStringLiteral("e4"), QStringLiteral("e3")};
        if (clearItem)
            want << CHistoryList::kClearItemText;
        EXPECT_EQ(h.Items(), want) << clearItem;
        // Lowering the maximum trims at once: two entries, plus the clear item if present.
        h.SetMaxHistoryItems(2);
        EXPECT_EQ(h.Items().size(), clearItem ? 3 : 2);
    }
}

TEST_F(HistoryTest, SaveSkipsClearItemAndDeletesStaleEntries) {
    Store(7);
    CHistoryList h(Profile());
    h.LoadHistory(true, kSection, kPrefix);
    h.ClearHistory(false); // the list only; the stored entries stay
    // Adding the clear item's text to the emptied list puts it first, and the later adds go in
    // front of it, so it ends up last.
    for (const QString& t : {CHistoryList::kClearItemText, QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")})
        h.AddString(t);
    ASSERT_EQ(h.Items(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                      CHistoryList::kClearItemText}));
    // With the flag false no edit text is added; a, b and c go to entries 0 to 2.
    h.SaveHistory(false, QString());
    EXPECT_EQ(Entry(0), QStringLiteral("a"));
    EXPECT_EQ(Entry(1), QStringLiteral("b"));
    EXPECT_EQ(Entry(2), QStringLiteral("c"));
    EXPECT_EQ(Entry(3), QStringLiteral("ext3")); // the clear item's place is left unchanged
    // Entries beyond the list, 4 to 6, are deleted from the file.
    for (int i = 4; i < 7; ++i)
        EXPECT_EQ(Entry(i), QStringLiteral("<none>")) << i;
}

TEST_F(HistoryTest, SaveAddsTrimmedEditTextAndRoundTrips) {
    CHistoryList h(Profile());
    h.LoadHistory(true, kSection, kPrefix);
    h.AddString(QStringLiteral("zip"));
    // The edit text is trimmed and saved as the newest entry ahead of zip; entry 2 is absent
    // because the list holds only two items.
    h.SaveHistory(true, QStringLiteral("  한글  "));
    EXPECT_EQ(Entry(0), QStringLiteral("한글"));
    EXPECT_EQ(Entry(1), QStringLiteral("zip"));
    EXPECT_EQ(Entry(2), QStringLiteral("<none>"));

    CHistoryList again(Profile());
    // Reloading reads the same order back and appends the clear item again.
    again.LoadHistory(true, kSection, kPrefix);
    EXPECT_EQ(again.Items(), (QStringList{QStringLiteral("한글"), QStringLiteral("zip"), CHistoryList::kClearItemText}));
}

TEST_F(HistoryTest, ChoosingClearItemDeletesEveryEntryAndCurrentKey) {
    Store(4);
    Profile().WriteString(kSection, QStringLiteral("cur"), QStringLiteral("x"));
    Profile().WriteString(kSection, QStringLiteral("other"), QStringLiteral("y"));
    CHistoryList h(Profile());
    // The last two arguments name a key, cur, in the same section that is deleted together with
    // the history.
    h.LoadHistory(true, kSection, kPrefix, true, QStringLiteral("cur"));
    // Choosing an ordinary item returns false; index 4 is the clear item after ext0 to ext3 and
    // returns true.
    EXPECT_FALSE(h.OnSelChange(0));
    EXPECT_TRUE(h.OnSelChange(4));
    EXPECT_EQ(h.Items(), QStringList{CHistoryList::kClearItemText});
    EXPECT_EQ(h.CurrentIndex(), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Entry(i), QStringLiteral("<none>"));
    QString v;
    EXPECT_FALSE(Profile().GetString(kSection, QStringLiteral("cur"), &v));
    // Keys that are neither history entries nor the named key, such as other, stay.
    EXPECT_TRUE(Profile().GetString(kSection, QStringLiteral("other"), &v));
}

TEST_F(HistoryTest, ComboBoxClearItemLeavesOnlyItAndEmptyEdit) {
    Store(3);
    CHistoryComboBox combo;
    combo.SetProfilePath(Path());
    combo.LoadHistory(true, kSection, kPrefix);
    // Three loaded entries plus the clear item make four rows.
    ASSERT_EQ(combo.count(), 4);
    EXPECT_EQ(combo.itemText(3), CHistoryList::kClearItemText);

    combo.setEditText(QStringLiteral(" pdf "));
    // SaveHistory(true) puts the trimmed edit text at the top and writes the list, which shifts
    // ext2 from entry 2 to entry 3.
    combo.SaveHistory(true);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("pdf"));
    EXPECT_EQ(Entry(0), QStringLiteral("pdf"));
    EXPECT_EQ(Entry(3), QStringLiteral("ext2"));

    // The user picks the clear item.
    emit combo.activated(combo.count() - 1);
    // Activating the last row empties both the list and the stored entries and clears the edit
    // line.
    EXPECT_EQ(combo.count(), 1);
    EXPECT_EQ(combo.itemText(0), CHistoryList::kClearItemText);
    EXPECT_EQ(combo.lineEdit()->text(), QString());
    EXPECT_EQ(Entry(0), QStringLiteral("<none>"));
}

} // namespace
} // namespace velodar
