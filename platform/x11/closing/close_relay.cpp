#include "platform/x11/closing/close_relay.h"

#include <X11/Xauth.h>
#include <X11/Xlib.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/x11/closing/display_stream.h"
#include "platform/x11/connection/connection.h"

namespace qv::x11 {

namespace {

constexpr std::string_view kCookie = "MIT-MAGIC-COOKIE-1";
// The relay's own display numbers start well above those of real servers and virtual displays.
constexpr int kFirstRelayDisplay = 1000;
constexpr int kRelayDisplays = 1000;
constexpr std::size_t kMaxDescriptors = 16;  // per read; the protocol passes one or two at a time

// Where the real display is, from DISPLAY: "[host]:number[.screen]", the host optionally with a
// "unix/" or "tcp/" prefix. An empty host or "unix" is this machine's socket.
struct Target {
  bool local = true;
  std::string host;
  int number = 0;
  std::string screen;  // ".screen", or empty
};

std::optional<Target> parse_display(std::string_view name) {
  const std::size_t colon = name.rfind(':');
  if (colon == std::string_view::npos || name.starts_with('/')) return std::nullopt;
  Target t;
  std::string_view host = name.substr(0, colon), rest = name.substr(colon + 1);
  if (host.ends_with(':')) return std::nullopt;  // "host::n", the old DECnet form
  if (host.starts_with("unix/")) host.remove_prefix(5);
  else if (host.starts_with("tcp/")) {
    host.remove_prefix(4);
    t.local = false;
  }
  if (host.empty() || host == "unix") host = {};
  else t.local = false;
  t.host = host;
  const std::size_t dot = rest.find('.');
  const std::string_view number = rest.substr(0, dot);
  if (number.empty() || number.size() > 5 ||
      !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  t.number = std::atoi(std::string(number).c_str());
  if (dot != std::string_view::npos) t.screen = rest.substr(dot);
  return t;
}

sockaddr_un socket_name(int number, bool abstract, socklen_t& length) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  const std::size_t at = abstract ? 1 : 0;  // the abstract namespace: a leading NUL
  std::memcpy(a.sun_path + at, path.data(), path.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + path.size() + (abstract ? 0 : 1));
  return a;
}

int connect_display(const Target& t) {
  if (t.local) {
    for (bool abstract : {true, false}) {
      socklen_t length = 0;
      const sockaddr_un a = socket_name(t.number, abstract, length);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) return -1;
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), length) == 0) return fd;
      ::close(fd);
    }
    return -1;
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(t.host.c_str(), std::to_string(6000 + t.number).c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd >= 0) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return fd;
}

// The user's authorization for the display reached through `fd` (Xau, as Xlib finds it): for a
// local socket or the loopback address the entry of this host, else the entry of the address.
std::pair<std::string, std::string> authorization(int fd, int number) {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  unsigned short family = FamilyLocal;
  std::string address;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0 && peer.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(peer);
    if (ntohl(in.sin_addr.s_addr) >> 24 != 127) {
      family = FamilyInternet;
      address.assign(reinterpret_cast<const char*>(&in.sin_addr), 4);
    }
  } else if (peer.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(peer);
    if (!IN6_IS_ADDR_LOOPBACK(&in6.sin6_addr)) {
      family = FamilyInternet6;
      address.assign(reinterpret_cast<const char*>(&in6.sin6_addr), 16);
    }
  }
  if (family == FamilyLocal) {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return {};
    address = host;
  }
  const std::string display = std::to_string(number);
  char* types[] = {const_cast<char*>(kCookie.data())};
  int lengths[] = {static_cast<int>(kCookie.size())};
  std::lock_guard guard(authority_lock());
  Xauth* entry = XauGetBestAuthByAddr(family, static_cast<unsigned short>(address.size()), address.data(),
                                      static_cast<unsigned short>(display.size()), display.data(), 1, types, lengths);
  if (!entry) return {};
  std::pair<std::string, std::string> out{std::string(entry->name, entry->name_length),
                                          std::string(entry->data, entry->data_length)};
  XauDisposeAuth(entry);
  return out;
}

bool same_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// Reads what is there (and the descriptors passed with it); 0 at the end, -1 on an error.
ssize_t receive(int fd, char* buffer, std::size_t size, std::vector<int>& descriptors) {
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)];
  iovec io{buffer, size};
  msghdr m{};
  m.msg_iov = &io;
  m.msg_iovlen = 1;
  m.msg_control = control;
  m.msg_controllen = sizeof control;
  ssize_t n;
  do n = ::recvmsg(fd, &m, MSG_CMSG_CLOEXEC);
  while (n < 0 && errno == EINTR);
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    const auto* fds = reinterpret_cast<const int*>(CMSG_DATA(c));
    descriptors.insert(descriptors.end(), fds, fds + count);
  }
  return n;
}

// Writes all of `bytes`, the descriptors with the first part (a descriptor must travel with at
// least one byte); closes the relay's copies of them. False when the other side is gone.
bool send_all(int fd, std::string_view bytes, std::vector<int>& descriptors) {
  while (!bytes.empty()) {
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)];
    iovec io{const_cast<char*>(bytes.data()), bytes.size()};
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    const std::size_t count = std::min(descriptors.size(), kMaxDescriptors);
    if (count > 0) {
      m.msg_control = control;
      m.msg_controllen = CMSG_SPACE(sizeof(int) * count);
      cmsghdr* c = CMSG_FIRSTHDR(&m);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int) * count);
      std::memcpy(CMSG_DATA(c), descriptors.data(), sizeof(int) * count);
    }
    const ssize_t n = ::sendmsg(fd, &m, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (std::size_t i = 0; i < count; ++i) ::close(descriptors[i]);
    descriptors.erase(descriptors.begin(), descriptors.begin() + static_cast<std::ptrdiff_t>(count));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void close_all(std::vector<int>& descriptors) {
  for (int fd : descriptors) ::close(fd);
  descriptors.clear();
}

}  // namespace

struct CloseRelay::State {
  Target target;
  DisplayStream::Atoms atoms;
  CloseHandler on_close;
  std::string display;
  int listener = -1;
  int wake = -1;
  std::thread acceptor;

  std::mutex lock;  // guards claimed and sessions
  std::vector<std::uint32_t> claimed;

  // One relayed connection: the client's side (the engine) and the display's. Its thread relays
  // the client's bytes and starts a second one for the display's.
  struct Session {
    int client = -1, server = -1;
    std::string auth_name, auth_data;
    std::thread up;
    std::atomic<bool> ended{false};
  };
  std::list<Session> sessions;

  bool claims(std::uint32_t window) {
    std::lock_guard guard(lock);
    return std::find(claimed.begin(), claimed.end(), window) != claimed.end();
  }

  void accept_loop();
  void relay_client(Session& s);
  void relay_display(Session& s, bool big_endian);
  void reap();
};

void CloseRelay::State::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {wake, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // The relay hands out the user's authorization: nobody else may connect through it.
    const int server = same_user(client) ? connect_display(target) : -1;
    if (server < 0) {
      ::close(client);
      continue;
    }
    reap();
    auto [auth_name, auth_data] = authorization(server, target.number);
    std::lock_guard guard(lock);
    Session& s = sessions.emplace_back();
    s.client = client;
    s.server = server;
    s.auth_name = std::move(auth_name);
    s.auth_data = std::move(auth_data);
    s.up = std::thread([this, &s] { relay_client(s); });
  }
}

// Sessions whose connection has ended are joined when the next one starts, so that a client that
// connects again and again leaves nothing behind.
void CloseRelay::State::reap() {
  std::lock_guard guard(lock);
  for (auto it = sessions.begin(); it != sessions.end();) {
    if (!it->ended) {
      ++it;
      continue;
    }
    it->up.join();
    ::close(it->client);
    ::close(it->server);
    it = sessions.erase(it);
  }
}

void CloseRelay::State::relay_client(Session& s) {
  std::vector<int> descriptors;
  std::string buffer(1 << 16, '\0');
  std::string start;
  SetupRewrite setup;
  std::thread down;
  bool ok = true;
  // The client's set-up, with the user's authorization for the real display in place of what
  // the client found for the relay's display number (nothing, as a rule).
  for (SetupStatus status = SetupStatus::need_more; ok && status == SetupStatus::need_more;) {
    const ssize_t n = receive(s.client, buffer.data(), buffer.size(), descriptors);
    if (n <= 0) {
      ok = false;
      break;
    }
    start.append(buffer.data(), static_cast<std::size_t>(n));
    status = s.auth_name.empty() ? rewrite_setup(start, {}, {}, setup)
                                 : rewrite_setup(start, s.auth_name, s.auth_data, setup);
    if (status == SetupStatus::invalid) ok = false;
  }
  if (ok && s.auth_name.empty()) {
    // No entry for the real display: the client's own authorization goes as it came.
    setup.bytes = start.substr(0, setup.consumed);
  }
  if (ok) {
    setup.bytes.append(start, setup.consumed);
    ok = send_all(s.server, setup.bytes, descriptors);
  }
  if (ok) down = std::thread([this, &s, big = setup.big_endian] { relay_display(s, big); });
  while (ok) {
    const ssize_t n = receive(s.client, buffer.data(), buffer.size(), descriptors);
    ok = n > 0 && send_all(s.server, std::string_view(buffer.data(), static_cast<std::size_t>(n)), descriptors);
  }
  close_all(descriptors);
  ::shutdown(s.client, SHUT_RDWR);
  ::shutdown(s.server, SHUT_RDWR);
  if (down.joinable()) down.join();
  s.ended = true;
}

void CloseRelay::State::relay_display(Session& s, bool big_endian) {
  DisplayStream stream(
      big_endian, atoms, [this](std::uint32_t window) { return claims(window); },
      [this](std::uint32_t window) {
        if (on_close) on_close(window);
      });
  std::vector<int> descriptors;
  std::string buffer(1 << 16, '\0');
  std::string out;
  for (;;) {
    const ssize_t n = receive(s.server, buffer.data(), buffer.size(), descriptors);
    if (n <= 0) break;
    out.clear();
    stream.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)), out);
    if (!out.empty() && !send_all(s.client, out, descriptors)) break;
  }
  close_all(descriptors);
  // The display went away (or the client did): the client sees its connection end, as without
  // the relay.
  ::shutdown(s.client, SHUT_RDWR);
  ::shutdown(s.server, SHUT_RDWR);
}

std::expected<std::unique_ptr<CloseRelay>, std::string> CloseRelay::start(CloseHandler on_close) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return std::unexpected(std::string("no X display (DISPLAY is not set)"));
  auto target = parse_display(name);
  if (!target) return std::unexpected("the X display " + std::string(name) + " cannot be relayed");

  auto state = std::make_shared<State>();
  state->target = *target;
  state->on_close = std::move(on_close);
  // The atoms of the close request, on a connection of this thread's own that ends here.
  ::Display* d = nullptr;
  {
    std::lock_guard guard(authority_lock());
    d = XOpenDisplay(name);
  }
  if (!d) return std::unexpected("cannot open the X display " + std::string(name));
  state->atoms = {static_cast<std::uint32_t>(XInternAtom(d, "WM_PROTOCOLS", False)),
                  static_cast<std::uint32_t>(XInternAtom(d, "WM_DELETE_WINDOW", False))};
  XCloseDisplay(d);

  state->listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (state->listener < 0) return std::unexpected(std::string("cannot make a display socket: ") + std::strerror(errno));
  int number = kFirstRelayDisplay;
  for (; number < kFirstRelayDisplay + kRelayDisplays; ++number) {
    socklen_t length = 0;
    const sockaddr_un a = socket_name(number, true, length);
    if (::bind(state->listener, reinterpret_cast<const sockaddr*>(&a), length) == 0) break;
  }
  if (number == kFirstRelayDisplay + kRelayDisplays || ::listen(state->listener, 16) != 0) {
    ::close(state->listener);
    return std::unexpected(std::string("no display socket name is free for the relay"));
  }
  state->display = ":" + std::to_string(number) + target->screen;
  state->wake = ::eventfd(0, EFD_CLOEXEC);
  if (state->wake < 0) {
    ::close(state->listener);
    return std::unexpected(std::string("cannot make a wake-up descriptor"));
  }
  State* raw = state.get();
  state->acceptor = std::thread([raw] { raw->accept_loop(); });
  return std::unique_ptr<CloseRelay>(new CloseRelay(std::move(state)));
}

CloseRelay::CloseRelay(std::shared_ptr<State> state) : state_(std::move(state)) {}

CloseRelay::~CloseRelay() {
  const std::uint64_t one = 1;
  (void)::write(state_->wake, &one, sizeof one);
  if (state_->acceptor.joinable()) state_->acceptor.join();
  {
    std::lock_guard guard(state_->lock);
    for (auto& s : state_->sessions) {
      ::shutdown(s.client, SHUT_RDWR);
      ::shutdown(s.server, SHUT_RDWR);
    }
  }
  for (auto& s : state_->sessions) {
    if (s.up.joinable()) s.up.join();
    ::close(s.client);
    ::close(s.server);
  }
  ::close(state_->listener);
  ::close(state_->wake);
}

const std::string& CloseRelay::display() const { return state_->display; }

void CloseRelay::claim(std::uint32_t window) {
  std::lock_guard guard(state_->lock);
  if (std::find(state_->claimed.begin(), state_->claimed.end(), window) == state_->claimed.end())
    state_->claimed.push_back(window);
}

}  // namespace qv::x11
