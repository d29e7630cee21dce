// The two byte streams of one client's connection to an X display, as the close relay reads them
// (no Xlib): the client's connection set-up, whose authorization the relay replaces, and what the
// display sends the client, split into its messages so that one kind of event can be taken out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qv::x11 {

// The client's connection set-up, once its fixed part and both strings have arrived: the bytes
// to send the display instead, with the given authorization in place of the client's, and how
// many input bytes it took. Nothing while more bytes are needed; an error for a set-up that is
// not one (an unknown byte order).
struct SetupRewrite {
  std::string bytes;
  std::size_t consumed = 0;
  bool big_endian = false;
};
enum class SetupStatus { need_more, rewritten, invalid };
SetupStatus rewrite_setup(std::string_view in, std::string_view auth_name, std::string_view auth_data,
                          SetupRewrite& out);

// What the display sends one client, message by message. A window manager's close request to a
// window (a WM_PROTOCOLS client message with WM_DELETE_WINDOW) that `take` claims is left out of
// what is passed on and reported to `taken` instead; everything else passes unchanged and in order.
class DisplayStream {
 public:
  struct Atoms {
    std::uint32_t wm_protocols = 0;
    std::uint32_t wm_delete_window = 0;
  };
  DisplayStream(bool big_endian, Atoms atoms, std::function<bool(std::uint32_t window)> take,
                std::function<void(std::uint32_t window)> taken);

  // Takes the next bytes read from the display; appends to `out` the bytes to pass on now (every
  // message complete so far, less those taken out). A message cut by the read waits for the rest.
  void feed(std::string_view in, std::string& out);

 private:
  std::uint32_t card32(std::size_t at) const;
  std::uint16_t card16(std::size_t at) const;
  bool is_close_request() const;

  bool big_endian_;
  Atoms atoms_;
  std::function<bool(std::uint32_t)> take_;
  std::function<void(std::uint32_t)> taken_;
  bool set_up_ = false;        // the display's set-up reply has passed
  std::string header_;         // the start of the next message, until its header is whole
  std::size_t remaining_ = 0;  // bytes of the current message still to pass on as they come
};

}  // namespace qv::x11
