#pragma once
// The title-bar buttons a dialog asks the window manager for, written as
// the window manager reads them (the Motif hints on X11). The toolkit turns
// "no buttons at all" into "every function allowed", so a dialog that
// honours no button would be given all of them; this asks for exactly what
// the dialog honours. Window managers that keep their own buttons whatever
// a window asks still draw theirs; the dialog's close handling stays the
// last word there.

class QWidget;

namespace velodar {

enum class EWindowButtons {
    None,      // moved only: no close, minimise or maximise
    CloseOnly, // moved and closed
};

// Asks for the buttons on the dialog's native window; call it from the
// dialog's show event, after the window exists and before it is mapped.
// Does nothing off X11 (an offscreen or Wayland display).
void AskWindowManagerButtons(QWidget* dialog, EWindowButtons buttons);

// The five words of the hints for a choice: flags, functions, decorations,
// input mode, status.
struct CMotifHints {
    unsigned flags = 0;
    unsigned functions = 0;
    unsigned decorations = 0;
    unsigned inputMode = 0;
    unsigned status = 0;
};
CMotifHints MotifHintsFor(EWindowButtons buttons);

} // namespace velodar
