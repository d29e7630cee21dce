// The program's one command. On this platform it never succeeds.
#pragma once

#include <string>

#include "shell/bridge/call.h"

namespace qv {

inline constexpr std::string_view kAppleUnavailable = "Apple Calendar is only available in the Mac app.";

// The command proper: takes `op` and `arg` and yields its error text.
std::string apple(std::string op, std::string arg);

// One taken `apple` call, run once on a worker of the shared runtime: reads `op` then `arg`,
// and sends exactly one error reply.
class AppleCommandTask {
 public:
  explicit AppleCommandTask(shell::bridge::CommandCall call);
  AppleCommandTask(AppleCommandTask&&) noexcept = default;
  AppleCommandTask& operator=(AppleCommandTask&&) noexcept = default;

  void operator()();

 private:
  shell::bridge::ReplyHandle reply_;
  // The call message and the grants; released before the reply is sent.
  std::optional<shell::bridge::CommandCall> call_;
  bool finished_ = false;
};

}  // namespace qv
