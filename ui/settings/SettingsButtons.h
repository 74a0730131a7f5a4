#pragma once
// The settings dialogs' skinned buttons: one picture for every state, the
// caption drawn over it. Window thread only.

#include <QString>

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

} // namespace velodar
