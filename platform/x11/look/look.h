// The look the program holds on its window, whatever the engine writes there: no window-manager
// frame, the minimum size, the class, the icon and the title, as window properties.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/x11/connection/connection.h"

namespace qv::x11 {

struct WindowLook {
  bool undecorated = false;           // no window-manager frame (_MOTIF_WM_HINTS decorations 0)
  int min_width = 0, min_height = 0;  // physical pixels; 0: the engine's own limit
  std::string title;                  // _NET_WM_NAME and WM_NAME; empty: the engine's
  std::string res_name, res_class;    // WM_CLASS; empty: the engine's
  std::vector<unsigned long> icon;    // _NET_WM_ICON: width, height, then ARGB pixels; empty: the engine's
  friend bool operator==(const WindowLook&, const WindowLook&) = default;
};

// An RGBA image (rows top to bottom) as _NET_WM_ICON wants it: width, height, then one ARGB
// value per pixel.
std::vector<unsigned long> icon_cardinals(std::uint32_t width, std::uint32_t height,
                                          const std::vector<std::uint8_t>& rgba);

// Puts every part of the look on the window.
void put_look(Connection& c, WindowId w, const WindowLook& look);
// Puts back the one property `changed` when it differs from the look (a property the look does
// not hold is left alone). Reading first keeps the program's own writes, which come back as
// property notices too, from looping.
void hold_look(Connection& c, WindowId w, const WindowLook& look, AtomId changed);

}  // namespace qv::x11
