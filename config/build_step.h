// A construction step's result: its value, or the end of the process with the error.
#pragma once

#include <expected>
#include <source_location>
#include <string>
#include <utility>

#include "platform/os/fatal.h"

namespace qv::config {

// Every error type a construction step can return carries a `message`.
template <class T, class E>
T must(std::expected<T, E>&& result, std::source_location where = std::source_location::current()) {
  if (!result) {
    os::fatal("a context construction step returned an error: " + result.error().message, where);
  }
  return std::move(*result);
}

}  // namespace qv::config
