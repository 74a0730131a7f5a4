// The patcher's boxes speak as the main program's do: their buttons read
// "확인", "취소", "예(Y)", "아니요(N)" whatever translations are installed
// (the tests install none), and each is wide enough for its whole caption.

#include "patcher/MessageBoxPrompts.h"

#include "controls/skin/AppMessageBox.h"
#include "patcher/PatcherTexts.h"
#include "support/qt/BoxReader.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace velodar;
using velodar::test::BoxReader;

namespace {

TEST(PatcherBoxes, ButtonsReadInTheProgramsWordsAndTheCaptionFits) {
    const QString before = QApplication::applicationDisplayName();
    QApplication::setApplicationDisplayName(QString::fromUtf8(kPatcherTitle));
    const struct {
        EButtons buttons;
        EPromptIcon icon;
        QStringList texts;
    } cases[] = {
        {EButtons::Ok, EPromptIcon::None, {QStringLiteral("확인")}},
        {EButtons::Ok, EPromptIcon::Error, {QStringLiteral("확인")}},
        {EButtons::OkCancel, EPromptIcon::None, {QStringLiteral("확인"), QStringLiteral("취소")}},
        {EButtons::YesNo, EPromptIcon::None, {QStringLiteral("예(&Y)"), QStringLiteral("아니요(&N)")}},
    };
    for (const auto& c : cases) {
        CMessageBoxPrompts prompts;
        BoxReader reader;
        EXPECT_NE(prompts.Ask("작업을 취소하시겠습니까", c.buttons, c.icon), EAnswer::Cancel);
        ASSERT_EQ(reader.seen.size(), 1u);
        QStringList shown = reader.seen[0].buttons;
        QStringList wanted = c.texts;
        shown.sort();
        wanted.sort();
        EXPECT_EQ(shown, wanted);
        EXPECT_EQ(reader.seen[0].caption, QString::fromUtf8(kPatcherTitle));
        EXPECT_GE(reader.seen[0].width, CaptionRoomWidth(reader.seen[0].caption, QApplication::font()));
    }
    QApplication::setApplicationDisplayName(before);
}

} // namespace
