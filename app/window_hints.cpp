/*
 * Sets two properties on the X window behind a widget: the Motif hints and the window type. Each
 * name is first turned into an atom by the X server, and a lookup that fails drops the property
 * that needs it without stopping the other.
 */
#include "app/window_hints.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vekpage {

namespace {

// The bits of the first field say which of the later fields count; a window manager ignores
// functions or decorations whose bit is clear.
constexpr std::uint32_t kMotifHintsFunctions = 1U << 0;
constexpr std::uint32_t kMotifHintsDecorations = 1U << 1;

// Waits for the server's answer, one round trip a call. The 0 asks the server to create an unknown
// name, so XCB_ATOM_NONE means that the request itself failed.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  // The reply is allocated by xcb and belongs to the caller.
  std::free(reply);
  return atom;
}

}  // namespace

void AskForTitleOnlyFrame(QWidget& window) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  const auto id = static_cast<xcb_window_t>(window.winId());

  const xcb_atom_t motif = Atom(connection, "_MOTIF_WM_HINTS");
  const xcb_atom_t type = Atom(connection, "_NET_WM_WINDOW_TYPE");
  const xcb_atom_t dialog = Atom(connection, "_NET_WM_WINDOW_TYPE_DIALOG");
  if (motif != XCB_ATOM_NONE) {
    // flags, functions, decorations, input mode, status: five 32-bit values.
    const std::uint32_t hints[5] = {kMotifHintsFunctions | kMotifHintsDecorations,
                                    static_cast<std::uint32_t>(kMainWindowFunctions),
                                    static_cast<std::uint32_t>(kMainWindowDecorations), 0,
                                    0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, motif, motif, 32, 5,
                        hints);
  }
  if (type != XCB_ATOM_NONE && dialog != XCB_ATOM_NONE) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, type, XCB_ATOM_ATOM, 32, 1,
                        &dialog);
  }
  // xcb only queues requests, so the flush is what sends them now.
  xcb_flush(connection);
}

}  // namespace vekpage
