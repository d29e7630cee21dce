/*
 * Runs the apple command as a one-shot task that reads its two string arguments and always replies
 * with an error: either a read error of op or arg, or the unavailability text.
 */
#include "src/lib/apple.h"

#include "platform/os/fatal.h"
#include "shell/bridge/arguments.h"

namespace qv {

std::string apple(std::string, std::string) { return std::string(kAppleUnavailable); }

AppleCommandTask::AppleCommandTask(shell::bridge::CommandCall call)
    : reply_(std::move(call.reply)), call_(std::move(call)) {}

void AppleCommandTask::operator()() {
  // A second run would find call_ and reply_ already moved out.
  if (finished_) os::fatal("the apple task was run twice");
  finished_ = true;

  nlohmann::json error;
  {
    // op is read first and arg only if op succeeded; the first failure becomes the reply,
    // otherwise the text from apple as a JSON string.
    auto op = shell::bridge::shell_read_string_arg(call_->body, "apple", "op");
    if (!op) {
      error = std::move(op.error());
    } else if (auto arg = shell::bridge::shell_read_string_arg(call_->body, "apple", "arg"); !arg) {
      error = std::move(arg.error());
    } else {
      error = nlohmann::json(apple(std::move(*op), std::move(*arg)));
    }
  }
  call_.reset();  // the call message and the grants go before the reply
  shell::bridge::shell_send_reply(std::move(reply_), shell::bridge::ErrorValue{std::move(error)});
}

}  // namespace qv
