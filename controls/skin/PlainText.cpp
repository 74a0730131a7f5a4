/*
 * Applies the shown-name rule of IsMarkedInShownName to display text. ShownText replaces marked
 * characters, and the delegate applies it in item views except to items with OwnTextRole set.
 */
#include "controls/skin/PlainText.h"

#include "platform/text/ShownName.h"

namespace velodar {

QString ShownText(const QString& text, bool keepLineBreaks) {
    // Every character the rule marks lies in the basic plane, so a
    // surrogate (half of another character) is never one of them.
    qsizetype first = 0;
    // Finds the first marked character. Text with nothing to replace is returned as is, and the
    // loop below starts at the first hit.
    while (first < text.size() && !IsMarkedInShownName(text[first].unicode(), keepLineBreaks))
        ++first;
    if (first == text.size())
        return text;
    QString out = text;
    for (qsizetype i = first; i < out.size(); ++i)
        if (IsMarkedInShownName(out[i].unicode(), keepLineBreaks))
            out[i] = QChar(QChar::ReplacementCharacter);
    return out;
}

QString ShownItemText(const QModelIndex& index) {
    const QString text = index.data(Qt::DisplayRole).toString();
    return index.data(OwnTextRole).toBool() ? text : ShownText(text);
}

QString CShownTextDelegate::displayText(const QVariant& value, const QLocale& locale) const {
    return ShownText(QStyledItemDelegate::displayText(value, locale));
}

void CShownTextDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // displayText cannot see the index, so items with OwnTextRole get their text redone here from
    // the unfiltered base displayText.
    if (option->features & QStyleOptionViewItem::HasDisplay && index.data(OwnTextRole).toBool())
        option->text = QStyledItemDelegate::displayText(index.data(Qt::DisplayRole), option->locale);
}

} // namespace velodar
