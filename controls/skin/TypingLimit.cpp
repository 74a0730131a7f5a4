/*
 * Attaches byte limits to edits by reacting to each text change. When the text grows past the
 * limit, it is cut with LimitWireBytes and written back, and the cursor stays where it was or
 * moves to the new end.
 */
#include "controls/skin/TypingLimit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>

#include <algorithm>
#include <string>

#include "platform/text/LineBreaks.h"
#include "platform/text/WireLength.h"

namespace velodar {

void LimitTypedWireBytes(QPlainTextEdit* edit, int maxBytes) {
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, maxBytes] {
        // The text is measured with CR LF line breaks, as it is stored and sent, so each line
        // break counts as its CR LF pair.
        const std::string stored = CrLfLineBreaks(edit->toPlainText().toStdString());
        if (WireBytes(stored) <= maxBytes)
            return;
        const int at = edit->textCursor().position();
        std::string cut = LimitWireBytes(stored, maxBytes);
        // A line break is kept whole or not at all.
        if (!cut.empty() && cut.back() == '\r')
            cut.pop_back();
        const QString kept = QString::fromStdString(LfLineBreaks(cut));
        // textChanged is blocked while the cut text is set, so this handler does not run again on
        // its own change.
        const QSignalBlocker block(edit);
        edit->setPlainText(kept);
        QTextCursor cursor = edit->textCursor();
        // The old position may lie past the shorter text, so it is clamped. For example, position
        // 50 in text cut to 40 characters becomes 40.
        cursor.setPosition(std::min(at, static_cast<int>(kept.size())));
        edit->setTextCursor(cursor);
    });
}

void LimitEditBytes(QLineEdit* edit, int maxBytes) {
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, maxBytes](const QString& text) {
        const std::string utf8 = text.toStdString();
        if (WireBytes(utf8) <= maxBytes)
            return;
        const int cursor = edit->cursorPosition();
        edit->setText(QString::fromStdString(LimitWireBytes(utf8, maxBytes)));
        edit->setCursorPosition(std::min(cursor, static_cast<int>(edit->text().size())));
    });
}

} // namespace velodar
