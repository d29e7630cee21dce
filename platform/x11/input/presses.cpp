#include "platform/x11/input/presses.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <future>
#include <thread>

#include "platform/x11/connection/connection.h"

namespace qv::x11 {

void PrimaryButton::pressed(unsigned int button, const Press& at) {
  if (button != Button1) return;
  last_ = at;
  down_ = true;
}

void PrimaryButton::released(unsigned int button) {
  if (button == Button1) down_ = false;
}

struct PressRecord::Recorder {
  int wake = -1;  // eventfd: the owner wants the thread to end
  std::thread thread;
  mutable std::mutex mutex;
  PrimaryButton primary;  // guarded by `mutex`

  // Thread-side state: the record's control connection and the one it delivers on.
  std::unique_ptr<Connection> control, data;
  XRecordContext context = 0;

  bool lost() const { return (control && control->lost()) || (data && data->lost()); }

  void run(std::promise<std::string>& started);
  std::string open();
  void close();
  static void intercept(XPointer self, XRecordInterceptData* recorded);
};

std::expected<std::unique_ptr<PressRecord>, std::string> PressRecord::start() {
  auto recorder = std::make_unique<Recorder>();
  recorder->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (recorder->wake < 0) return std::unexpected(std::string("cannot make a wake-up descriptor"));
  std::promise<std::string> started;
  auto outcome = started.get_future();
  Recorder* raw = recorder.get();
  recorder->thread = std::thread([raw, &started] { raw->run(started); });
  if (std::string error = outcome.get(); !error.empty()) {
    recorder->thread.join();
    ::close(recorder->wake);
    return std::unexpected(std::move(error));
  }
  return std::unique_ptr<PressRecord>(new PressRecord(std::move(recorder)));
}

PressRecord::PressRecord(std::unique_ptr<Recorder> recorder) : recorder_(std::move(recorder)) {}

PressRecord::~PressRecord() {
  const std::uint64_t one = 1;
  (void)::write(recorder_->wake, &one, sizeof one);
  if (recorder_->thread.joinable()) recorder_->thread.join();
  ::close(recorder_->wake);
}

std::optional<Press> PressRecord::held() const {
  std::lock_guard lock(recorder_->mutex);
  return recorder_->primary.held();
}

void PressRecord::Recorder::run(std::promise<std::string>& started) {
  if (std::string error = open(); !error.empty()) {
    close();
    started.set_value(std::move(error));
    return;
  }
  started.set_value({});  // `started` is gone from here on
  while (!lost()) {
    XRecordProcessReplies(data->display());
    if (lost()) break;
    pollfd fds[2] = {{data->fd(), POLLIN | POLLRDHUP, 0}, {wake, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if (fds[1].revents) break;
    if ((fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) && !data->alive()) break;
  }
  close();
}

std::string PressRecord::Recorder::open() {
  for (auto* c : {&control, &data}) {
    auto opened = Connection::open();
    if (!opened) return std::move(opened.error());
    *c = std::move(*opened);
  }
  ::Display* d = control->display();
  int major = 0, minor = 0;
  if (!XRecordQueryVersion(d, &major, &minor)) return "the X display records no input (no RECORD extension)";
  XRecordRange* range = XRecordAllocRange();
  if (!range) return "out of memory";
  range->device_events.first = ButtonPress;
  range->device_events.last = ButtonRelease;
  XRecordClientSpec clients = XRecordAllClients;
  context = XRecordCreateContext(d, 0, &clients, 1, &range, 1);
  XFree(range);
  if (!context) return "the X display refused to record button presses";
  XSync(d, False);
  // The data connection is given over to the record from here on.
  if (!XRecordEnableContextAsync(data->display(), context, &Recorder::intercept, reinterpret_cast<XPointer>(this)))
    return "the X display refused to record button presses";
  return {};
}

// Both connections end on the thread that opened them.
void PressRecord::Recorder::close() {
  if (control && !control->lost() && context) {
    XRecordDisableContext(control->display(), context);
    XRecordFreeContext(control->display(), context);
    XSync(control->display(), False);
  }
  data.reset();
  control.reset();
}

void PressRecord::Recorder::intercept(XPointer self, XRecordInterceptData* recorded) {
  auto* recorder = reinterpret_cast<Recorder*>(self);
  if (recorded->category == XRecordFromServer && recorded->data_len * 4 >= sizeof(xEvent)) {
    xEvent event;
    std::memcpy(&event, recorded->data, sizeof event);
    const int type = event.u.u.type & 0x7f;
    std::lock_guard lock(recorder->mutex);
    if (type == ButtonPress)
      recorder->primary.pressed(event.u.u.detail, {event.u.keyButtonPointer.rootX, event.u.keyButtonPointer.rootY,
                                                   event.u.keyButtonPointer.time});
    else if (type == ButtonRelease) recorder->primary.released(event.u.u.detail);
  }
  XRecordFreeData(recorded);
}

}  // namespace qv::x11
