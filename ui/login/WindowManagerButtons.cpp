#include "ui/login/WindowManagerButtons.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace velodar {
namespace {

// The Motif hint bits window managers read.
constexpr unsigned kHintFunctions = 1u << 0;
constexpr unsigned kHintDecorations = 1u << 1;
constexpr unsigned kFuncMove = 1u << 2;
constexpr unsigned kFuncClose = 1u << 5;
constexpr unsigned kDecorBorder = 1u << 1;
constexpr unsigned kDecorTitle = 1u << 3;
constexpr unsigned kDecorMenu = 1u << 4;

} // namespace

CMotifHints MotifHintsFor(EWindowButtons buttons) {
    CMotifHints hints;
    hints.flags = kHintFunctions | kHintDecorations;
    // A title to move it by and a border; never resize handles, a minimise
    // or a maximise box: the dialogs have a fixed size and a modal job.
    hints.functions = kFuncMove;
    hints.decorations = kDecorBorder | kDecorTitle;
    if (buttons == EWindowButtons::CloseOnly) {
        hints.functions |= kFuncClose;
        hints.decorations |= kDecorMenu;
    }
    return hints;
}

void AskWindowManagerButtons(QWidget* dialog, EWindowButtons buttons) {
    if (!dialog || !dialog->isWindow())
        return;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    const char* name = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    if (!atom)
        return;
    const CMotifHints hints = MotifHintsFor(buttons);
    const std::uint32_t words[5] = {hints.flags, hints.functions, hints.decorations, hints.inputMode, hints.status};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(dialog->winId()), atom->atom,
                        atom->atom, 32, 5, words);
    xcb_flush(connection);
    std::free(atom);
}

} // namespace velodar
