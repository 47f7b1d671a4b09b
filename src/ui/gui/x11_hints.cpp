/*
 * Writes a window's hints as X properties on its toolkit window: Motif hints for functions and
 * decorations, the extended allowed-actions list, the window type, the transient-for owner and the
 * stay-on-top state. prepareHints has to run before any window is shown, so that every atom
 * applyHints asks for is already cached and no look-up round trip happens inside applyHints.
 * applyHints needs a window the toolkit has already given an X window id; without one it does
 * nothing.
 */
#include "ui/gui/x11_hints.h"

#include <FL/Fl_Window.H>
#include <X11/Xatom.h>
#include "ui/gui/toolkit_draw.h"

#include <map>
#include <string>
#include <vector>

namespace zelkor::ui::gui {

namespace {

// Atoms are looked up once: a look-up is a round trip that would send the window's mapping
// to the window manager before the hints that should go with it.
Atom atom(const char* name) {
  // Cached by name. A name not seen yet costs one XInternAtom call, which creates the atom on the
  // server if it does not exist yet.
  static std::map<std::string, Atom> atoms;
  const auto it = atoms.find(name);
  if (it != atoms.end()) return it->second;
  return atoms[name] = XInternAtom(fl_display, name, False);
}

// The names prepareHints interns ahead of time; every name that applyHints passes to atom() is in
// this list.
constexpr const char* kAtomNames[] = {
    "_MOTIF_WM_HINTS",
    "_NET_WM_ACTION_MOVE",
    "_NET_WM_ACTION_CLOSE",
    "_NET_WM_ACTION_MINIMIZE",
    "_NET_WM_ACTION_MAXIMIZE_HORZ",
    "_NET_WM_ACTION_MAXIMIZE_VERT",
    "_NET_WM_ACTION_RESIZE",
    "_NET_WM_ALLOWED_ACTIONS",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_STATE",
    "_NET_WM_STATE_ABOVE",
};

// The Motif window-manager hints, which most window managers read for decorations and functions.
constexpr long kHintsFunctions = 1L << 0;
constexpr long kHintsDecorations = 1L << 1;
constexpr long kFunctionResize = 1L << 1;
constexpr long kFunctionMove = 1L << 2;
constexpr long kFunctionMinimize = 1L << 3;
constexpr long kFunctionMaximize = 1L << 4;
constexpr long kFunctionClose = 1L << 5;
constexpr long kDecorBorder = 1L << 1;
constexpr long kDecorResizeHandle = 1L << 2;
constexpr long kDecorTitle = 1L << 3;
constexpr long kDecorMenu = 1L << 4;
constexpr long kDecorMinimize = 1L << 5;
constexpr long kDecorMaximize = 1L << 6;

// Replaces the property with a list of atoms in format 32; the count is the number of atoms, and
// an empty vector writes an empty property.
void setAtoms(Window xid, const char* property, const std::vector<Atom>& values) {
  XChangeProperty(fl_display, xid, atom(property), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(values.data()),
                  static_cast<int>(values.size()));
}

}  // namespace

void prepareHints() {
  for (const char* name : kAtomNames) atom(name);
}

void applyHints(Fl_Window& window, const WindowHints& hints) {
  const Window xid = fl_xid(&window);
  // fl_xid is zero until the toolkit has created the X window, so hints applied before the window
  // is shown are dropped here.
  if (!xid) return;

  // Layout: flags (which of the next fields are set), functions, decorations, input mode, status.
  // Move is always allowed. Example: title bar, close button and resizable only gives functions
  // 4|2|32 = 38 and decorations 2|8|4|16 = 30.
  long motif[5] = {kHintsFunctions | kHintsDecorations, kFunctionMove, 0, 0, 0};
  if (hints.resizable) motif[1] |= kFunctionResize;
  if (hints.minimizeButton) motif[1] |= kFunctionMinimize;
  if (hints.maximizeButton) motif[1] |= kFunctionMaximize;
  if (hints.closeButton) motif[1] |= kFunctionClose;
  // Without a title bar the decorations field stays 0, so no decorations are asked for, while the
  // functions field still allows what the flags say.
  if (hints.titleBar) {
    motif[2] = kDecorBorder | kDecorTitle;
    if (hints.resizable) motif[2] |= kDecorResizeHandle;
    if (hints.closeButton) motif[2] |= kDecorMenu;
    if (hints.minimizeButton) motif[2] |= kDecorMinimize;
    if (hints.maximizeButton) motif[2] |= kDecorMaximize;
  }
  const Atom motifAtom = atom("_MOTIF_WM_HINTS");
  // The Motif property's type is its own atom, and it holds five longs.
  XChangeProperty(fl_display, xid, motifAtom, motifAtom, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(motif), 5);

  // Mirrors the Motif functions: move always, and maximize as both a horizontal and a vertical
  // action.
  std::vector<Atom> allowed = {atom("_NET_WM_ACTION_MOVE")};
  if (hints.closeButton) allowed.push_back(atom("_NET_WM_ACTION_CLOSE"));
  if (hints.minimizeButton) allowed.push_back(atom("_NET_WM_ACTION_MINIMIZE"));
  if (hints.maximizeButton) {
    allowed.push_back(atom("_NET_WM_ACTION_MAXIMIZE_HORZ"));
    allowed.push_back(atom("_NET_WM_ACTION_MAXIMIZE_VERT"));
  }
  if (hints.resizable) allowed.push_back(atom("_NET_WM_ACTION_RESIZE"));
  setAtoms(xid, "_NET_WM_ALLOWED_ACTIONS", allowed);

  setAtoms(xid, "_NET_WM_WINDOW_TYPE",
           {atom(hints.dialog ? "_NET_WM_WINDOW_TYPE_DIALOG" : "_NET_WM_WINDOW_TYPE_NORMAL")});
  // An owner that has no X window yet is skipped without a transient-for hint.
  if (hints.owner) {
    if (const Window owner = fl_xid(hints.owner)) XSetTransientForHint(fl_display, xid, owner);
  }

  // Stay on top: the state property for a window manager that reads it at mapping, and the
  // request that a running window manager acts on.
  const Atom state = atom("_NET_WM_STATE");
  const Atom above = atom("_NET_WM_STATE_ABOVE");
  // The property is written only when topMost is set; otherwise it is left as it was, and only the
  // remove request below goes out.
  if (hints.topMost) setAtoms(xid, "_NET_WM_STATE", {above});
  // Built in the _NET_WM_STATE request format: l[0] is the action, l[1] the first state, l[2] a
  // second state (0 for none), and l[3] the source.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = state;
  event.xclient.format = 32;
  event.xclient.data.l[0] = hints.topMost ? 1 : 0;  // add or remove
  event.xclient.data.l[1] = static_cast<long>(above);
  event.xclient.data.l[3] = 1;  // from an application
  XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  // Sends the properties and the message to the server now, rather than at the toolkit's next
  // flush.
  XFlush(fl_display);
}

}  // namespace zelkor::ui::gui
