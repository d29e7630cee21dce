// The program's global allocation functions: a request that cannot be met (after the new
// handler, if one is installed, has had its chance) ends the process with the standard
// allocation-failure report instead of throwing, since the program never unwinds.
// Sanitizer builds keep the sanitizer's own allocator and its checks.

#include <cstdlib>
#include <new>

#include "platform/os/fatal.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QV_SANITIZED_ALLOCATOR 1
#endif
#endif

#ifndef QV_SANITIZED_ALLOCATOR

namespace {

void* try_allocate(std::size_t size, std::size_t alignment) noexcept {
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  void* memory = nullptr;
  return posix_memalign(&memory, alignment, size) == 0 ? memory : nullptr;
}

void* allocate_or_die(std::size_t size, std::size_t alignment) {
  for (;;) {
    if (void* memory = try_allocate(size, alignment)) return memory;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) qv::os::allocation_failed(size);
    handler();
  }
}

}  // namespace

// Memory from these is released with free(), which is what the standard library's own
// operator delete (every form) does on this platform.
void* operator new(std::size_t size) { return allocate_or_die(size, 0); }
void* operator new[](std::size_t size) { return allocate_or_die(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate_or_die(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate_or_die(size, static_cast<std::size_t>(alignment));
}

// The non-throwing forms keep their contract: null on failure.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return try_allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return try_allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return try_allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return try_allocate(size, static_cast<std::size_t>(alignment));
}

#endif
