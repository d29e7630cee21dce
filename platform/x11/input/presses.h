// Where the primary button went down, as the X server saw the press: the server's record of the
// device event carries the pointer's position at that moment, so a drag started later (after a
// round trip through the page) still starts from the point that was pressed, however far the
// pointer has moved since. Buttons only: no key is ever recorded.
#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qv::x11 {

struct Press {
  int x = 0, y = 0;        // root coordinates, physical pixels
  unsigned long time = 0;  // the server's time of the press
  friend bool operator==(const Press&, const Press&) = default;
};

// The primary button's state from a stream of recorded button events; pure, for the recorder's
// thread. The primary button is button 1 as the server reports it in core events.
class PrimaryButton {
 public:
  void pressed(unsigned int button, const Press& at);
  void released(unsigned int button);
  // The press while the button is still down.
  std::optional<Press> held() const { return down_ ? std::optional(last_) : std::nullopt; }

 private:
  Press last_;
  bool down_ = false;
};

// Records the display's button presses on a thread with two X connections of its own (the
// extension's control and data connections, opened, used and closed there).
class PressRecord {
 public:
  // Fails with plain words where the display cannot be opened or records nothing (no RECORD
  // extension).
  static std::expected<std::unique_ptr<PressRecord>, std::string> start();
  ~PressRecord();
  PressRecord(const PressRecord&) = delete;
  PressRecord& operator=(const PressRecord&) = delete;

  // Where the primary button went down, while it is still down. Any thread.
  std::optional<Press> held() const;

 private:
  struct Recorder;
  explicit PressRecord(std::unique_ptr<Recorder> recorder);
  std::unique_ptr<Recorder> recorder_;
};

}  // namespace qv::x11
