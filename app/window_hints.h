#ifndef VEKPAGE_APP_WINDOW_HINTS_H_
#define VEKPAGE_APP_WINDOW_HINTS_H_

// What the main window asks of an X window manager: a frame with a title and
// nothing else in it.

class QWidget;

namespace vekpage {

// The decorations of _MOTIF_WM_HINTS (its third field) that the main window
// asks for: a border and a title; no menu (so no icon in the title bar), no
// minimise or maximise box, no resize handles.
inline constexpr unsigned long kMotifDecorBorder = 1UL << 1;
inline constexpr unsigned long kMotifDecorTitle = 1UL << 3;
inline constexpr unsigned long kMainWindowDecorations =
    kMotifDecorBorder | kMotifDecorTitle;
// Its functions (second field): the window may be moved and nothing else, so
// a window manager that follows the hints offers no close, minimise, maximise
// or resize.
inline constexpr unsigned long kMotifFuncMove = 1UL << 2;
inline constexpr unsigned long kMainWindowFunctions = kMotifFuncMove;

// Writes those hints, and the window type _NET_WM_WINDOW_TYPE_DIALOG, on the
// X window of `window` (a top-level widget), creating its native window if
// need be. Does nothing on other platforms (Wayland, offscreen) and never
// raises. Call before the window is first shown, so that the window manager
// sees them when it maps the window; Qt rewrites _MOTIF_WM_HINTS only when
// the window's flags change.
void AskForTitleOnlyFrame(QWidget& window);

}  // namespace vekpage

#endif  // VEKPAGE_APP_WINDOW_HINTS_H_
