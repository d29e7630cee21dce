#include "platform/x11/look/look.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace qv::x11 {
namespace {

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status; flag 2 says the
// decorations field counts.
constexpr unsigned long kMotifDecorationsFlag = 2;

}  // namespace

std::vector<unsigned long> icon_cardinals(std::uint32_t width, std::uint32_t height,
                                          const std::vector<std::uint8_t>& rgba) {
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  if (pixels == 0 || rgba.size() != pixels * 4) return {};
  std::vector<unsigned long> out;
  out.reserve(pixels + 2);
  out.push_back(width);
  out.push_back(height);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = &rgba[i * 4];
    out.push_back(static_cast<unsigned long>(p[3]) << 24 | static_cast<unsigned long>(p[0]) << 16 |
                  static_cast<unsigned long>(p[1]) << 8 | p[2]);
  }
  return out;
}

void put_look(Connection& c, WindowId w, const WindowLook& look) {
  for (const char* name : {"_MOTIF_WM_HINTS", "WM_NORMAL_HINTS", "_NET_WM_NAME", "WM_NAME", "WM_CLASS", "_NET_WM_ICON"})
    hold_look(c, w, look, c.atom(name));
}

void hold_look(Connection& c, WindowId w, const WindowLook& look, AtomId atom) {
  if (c.lost()) return;
  ::Display* d = c.display();
  const AtomId motif = c.atom("_MOTIF_WM_HINTS"), net_wm_name = c.atom("_NET_WM_NAME"),
               net_wm_icon = c.atom("_NET_WM_ICON");
  if (atom == motif) {
    if (!look.undecorated) return;
    auto hints = c.read_longs(w, motif, motif).value_or(std::vector<unsigned long>{});
    hints.resize(std::max<std::size_t>(hints.size(), 5), 0);
    if ((hints[0] & kMotifDecorationsFlag) && hints[2] == 0) return;
    hints[0] |= kMotifDecorationsFlag;
    hints[2] = 0;
    c.write_longs(w, motif, motif, hints);
  } else if (atom == XA_WM_NORMAL_HINTS) {
    if (look.min_width <= 0 && look.min_height <= 0) return;
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(d, w, &hints, &supplied)) hints.flags = 0;
    if ((hints.flags & PMinSize) && hints.min_width == look.min_width && hints.min_height == look.min_height) return;
    // The minimum is the program's, not the larger of the two: at a scale above 1 the engine
    // states its own minimum in pixels of the wrong scale.
    hints.min_width = look.min_width;
    hints.min_height = look.min_height;
    hints.flags |= PMinSize;
    XSetWMNormalHints(d, w, &hints);
  } else if (atom == net_wm_name || atom == XA_WM_NAME) {
    if (look.title.empty() || c.read_bytes(w, atom) == look.title) return;
    c.write_bytes(w, atom, c.atom("UTF8_STRING"), look.title);
  } else if (atom == XA_WM_CLASS) {
    if (look.res_class.empty()) return;
    const std::string wanted = look.res_name + '\0' + look.res_class + '\0';
    if (c.read_bytes(w, XA_WM_CLASS) == wanted) return;
    c.write_bytes(w, XA_WM_CLASS, XA_STRING, wanted);
  } else if (atom == net_wm_icon) {
    if (look.icon.empty()) return;
    if (c.read_longs(w, net_wm_icon, XA_CARDINAL, static_cast<long>(look.icon.size()) + 1) == look.icon) return;
    c.write_longs(w, net_wm_icon, XA_CARDINAL, look.icon);
  }
}

}  // namespace qv::x11
