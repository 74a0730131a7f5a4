#pragma once
// The settings dialogs' skinned buttons: one picture for every state, the
// caption drawn over it. Window thread only.

#include <QString>

class QAbstractButton;
class QDialog;
class QWidget;

namespace velodar {

class CSkinButton;

// Bitmap ids of the dialogs' buttons.
inline constexpr int kOkBitmap = 157;
inline constexpr int kCancelBitmap = 158;
inline constexpr int kAddBitmap = 161;
inline constexpr int kChangeBitmap = 163;
inline constexpr int kDeleteBitmap = 164;

CSkinButton* MakeSettingsButton(int bitmap, const QString& text, QWidget* parent);

// Enter (either key) in the active dialog presses `defaultButton`, as a
// dialog's default push button is pressed; the skinned buttons are no push
// buttons, so the dialog's own handling never sees them. A field that takes
// Enter itself (a multi-line edit) keeps it; Escape stays the dialog's
// (Cancel).
void PressDefaultOnEnter(QDialog* dialog, QAbstractButton* defaultButton);

} // namespace velodar
