#include "platform/os/thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/fatal.h"

namespace qv::os {

namespace {

// The kernel keeps 15 bytes of a thread's name plus the terminating zero.
constexpr std::size_t kKernelNameBytes = 15;

// The running thread's full name; points into its start block, which lives as long as the
// thread's work. No destructor is involved, so it is safe to read during a fatal report.
thread_local const std::string* current_name = nullptr;

struct StartBlock {
  std::string name;
  std::unique_ptr<detail::ThreadWork> work;
};

// Cuts at most 15 bytes without splitting a UTF-8 sequence.
std::string kernel_name(std::string_view name) {
  if (name.size() <= kKernelNameBytes) return std::string(name);
  std::size_t end = kKernelNameBytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return std::string(name.substr(0, end));
}

extern "C" void* thread_entry(void* arg) {
  std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(arg));
  // Named before the work starts, so that system tools and failure reports show it.
  pthread_setname_np(pthread_self(), kernel_name(block->name).c_str());
  current_name = &block->name;
  block->work->run();
  block->work.reset();
  current_name = nullptr;
  return nullptr;
}

}  // namespace

std::string SystemError::describe() const {
  char buffer[256];
  const char* text = strerror_r(code, buffer, sizeof buffer);  // GNU form: returns the text
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

std::string_view current_thread_name() noexcept {
  if (current_name != nullptr) return *current_name;
  if (current_thread_id() == static_cast<long>(getpid())) return "main";
  return "<unnamed>";
}

long current_thread_id() noexcept { return static_cast<long>(syscall(SYS_gettid)); }

namespace detail {

std::expected<pthread_t, SystemError> start_system_thread(std::string name, std::size_t stack_size,
                                                          std::unique_ptr<ThreadWork> work) {
  auto block = std::make_unique<StartBlock>(StartBlock{std::move(name), std::move(work)});

  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes); error != 0) return std::unexpected(SystemError{error});
  // glibc maps the whole stack at creation without committing it: a reservation.
  int error = pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread{};
  if (error == 0) error = pthread_create(&thread, &attributes, thread_entry, block.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) return std::unexpected(SystemError{error});  // block (and work) released here
  block.release();                                             // now owned by the thread
  return thread;
}

void wait_system_thread(pthread_t thread) {
  if (int error = pthread_join(thread, nullptr); error != 0) {
    fatal("failed to join thread: " + SystemError{error}.describe());
  }
}

void handle_misuse(const char* what) { fatal(what); }

void detach_system_thread(pthread_t thread) noexcept { pthread_detach(thread); }

}  // namespace detail

}  // namespace qv::os
