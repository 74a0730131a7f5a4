#include "ui/settings/SettingsButtons.h"

#include "controls/skin/ResourceImages.h"
#include "controls/skin/SkinButton.h"

#include <QColor>
#include <QImage>

namespace velodar {

CSkinButton* MakeSettingsButton(int bitmap, const QString& text, QWidget* parent) {
    auto* button = new CSkinButton(SkinButtonKind::Push, parent);
    button->SetBitmaps(bitmap, bitmap, bitmap, bitmap, 0, 0, SkinDrawMode::Stretch);
    button->setText(text);
    // Light text on the dark faces, dark text on the light one.
    button->SetTextColor(bitmap == kChangeBitmap ? QColor(20, 40, 70) : QColor(255, 255, 255));
    button->setAccessibleName(text);
    const QImage picture(CResourceImages::Bitmap(bitmap));
    button->setFixedSize(picture.isNull() ? QSize(72, 24) : picture.size());
    return button;
}

} // namespace velodar
