#include "ui/settings/SettingsButtons.h"

#include "controls/skin/ResourceImages.h"
#include "controls/skin/SkinButton.h"

#include <QColor>
#include <QDialog>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>

namespace velodar {
namespace {

class CEnterPressesDefault : public QObject {
public:
    CEnterPressesDefault(QDialog* dialog, QAbstractButton* defaultButton)
        : QObject(dialog), m_dialog(dialog), m_default(defaultButton) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_dialog || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (!enter || key->isAutoRepeat() || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        if (!m_default || !m_default->isEnabled() || !m_default->isVisibleTo(m_dialog))
            return false;
        m_default->click();
        return true;
    }

private:
    QDialog* m_dialog;
    QPointer<QAbstractButton> m_default;
};
} // namespace

void PressDefaultOnEnter(QDialog* dialog, QAbstractButton* defaultButton) {
    dialog->installEventFilter(new CEnterPressesDefault(dialog, defaultButton));
}

CSkinButton* MakeSettingsButton(int bitmap, const QString& text, QWidget* parent) {
    auto* button = new CSkinButton(SkinButtonKind::Push, parent);
    button->SetBitmaps(bitmap, bitmap, bitmap, bitmap, 0, 0, SkinDrawMode::Stretch);
    // One picture for every state: a disabled button (while a read or write
    // waits for a file another process holds) is washed out over it.
    button->SetWashedOutWhenDisabled(true);
    button->setText(text);
    // Light text on the dark faces, dark text on the light one.
    button->SetTextColor(bitmap == kChangeBitmap ? QColor(20, 40, 70) : QColor(255, 255, 255));
    button->setAccessibleName(text);
    const QImage picture(CResourceImages::Bitmap(bitmap));
    button->setFixedSize(picture.isNull() ? QSize(72, 24) : picture.size());
    return button;
}

} // namespace velodar
