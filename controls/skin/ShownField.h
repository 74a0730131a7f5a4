#pragma once
// An edit field showing a text from outside (a stored name or path): the
// field shows ShownText of it (controls/skin/PlainText.h), so nothing hides
// or turns the name around, and FieldText gives back the text as it came
// while the field still shows it unchanged, so a sanitized name is never
// written back in the place of the real one. What the person typed over it
// is taken as typed. Window thread only.

#include <QString>

class QLineEdit;

namespace velodar {

void SetShownFieldText(QLineEdit* edit, const QString& text);
QString FieldText(const QLineEdit* edit);

} // namespace velodar
