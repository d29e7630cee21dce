// What the close relay costs a client of the display: a round trip (the engine waits for many of
// these) and a large reply (an image read back), straight to the display and through the relay.
// Needs an X display (DISPLAY); without one every case is skipped.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/x11/closing/close_relay.h"

namespace {

// The relay for the whole run, started once.
qv::x11::CloseRelay* relay() {
  static std::unique_ptr<qv::x11::CloseRelay> r = [] {
    // This process connects through the relay while the relay's thread reads the authority file:
    // libXau names that file in a buffer shared by all threads unless XAUTHORITY names it, so name
    // it (the file libXau would read anyway) before the relay's thread starts.
    const char* home = std::getenv("HOME");
    if (!std::getenv("XAUTHORITY") && home) setenv("XAUTHORITY", (std::string(home) + "/.Xauthority").c_str(), 0);
    auto started = qv::x11::CloseRelay::start([](std::uint32_t) {});
    return started ? std::move(*started) : nullptr;
  }();
  return r.get();
}

::Display* open(bool relayed, benchmark::State& state) {
  const char* direct = std::getenv("DISPLAY");
  if (!direct || !*direct || (relayed && !relay())) {
    state.SkipWithError("no X display");
    return nullptr;
  }
  // A display that has just started may refuse a connection for a moment.
  ::Display* d = nullptr;
  for (int attempt = 0; !d && attempt < 50; ++attempt) {
    d = XOpenDisplay(relayed ? relay()->display().c_str() : direct);
    if (!d) usleep(100'000);
  }
  if (!d) state.SkipWithError("cannot open the display");
  return d;
}

void RoundTrip(benchmark::State& state) {
  ::Display* d = open(state.range(0) != 0, state);
  if (!d) return;
  for (auto _ : state) XSync(d, False);
  XCloseDisplay(d);
}
BENCHMARK(RoundTrip)->ArgName("relayed")->Arg(0)->Arg(1);

void ImageReadBack(benchmark::State& state) {
  ::Display* d = open(state.range(0) != 0, state);
  if (!d) return;
  const int side = 512;
  for (auto _ : state) {
    XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, side, side, AllPlanes, ZPixmap);
    if (image) XDestroyImage(image);
  }
  state.SetBytesProcessed(state.iterations() * side * side * 4);
  XCloseDisplay(d);
}
BENCHMARK(ImageReadBack)->ArgName("relayed")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
