/*
 * Stores two dynamic properties on the edit, the text as it came and the text shown, so FieldText
 * can return the original only while the field still shows the shown version unchanged.
 */
#include "controls/skin/ShownField.h"

#include "controls/skin/PlainText.h"

#include <QLineEdit>
#include <QVariant>

namespace velodar {

namespace {
constexpr const char* kFieldTextAsCame = "velodarTextAsCame";
constexpr const char* kFieldTextShown = "velodarTextShown";
} // namespace

void SetShownFieldText(QLineEdit* edit, const QString& text) {
    const QString shown = ShownText(text);
    edit->setProperty(kFieldTextAsCame, text);
    edit->setProperty(kFieldTextShown, shown);
    edit->setText(shown);
}

QString FieldText(const QLineEdit* edit) {
    // A field never set here has no such property, and any typing makes the texts differ; in both
    // cases the visible text is returned.
    const QVariant shown = edit->property(kFieldTextShown);
    if (shown.isValid() && edit->text() == shown.toString())
        return edit->property(kFieldTextAsCame).toString();
    return edit->text();
}

} // namespace velodar
