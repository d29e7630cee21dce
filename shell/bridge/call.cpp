/*
 * Sends a command's single reply by moving the shared responder's reply function out under its
 * lock, so only one of the handle's copies ever runs it.
 */
#include "shell/bridge/call.h"

#include "platform/os/fatal.h"

namespace qv::shell::bridge {

void shell_send_reply(ReplyHandle handle, IpcReply reply) {
  if (!handle.responder) os::fatal("reply handle without a responder");
  std::lock_guard lock(handle.responder->lock_);
  if (!handle.responder->fn_) os::fatal("a command reply was sent twice");
  ReplyFn fn = std::move(*handle.responder->fn_);
  handle.responder->fn_.reset();
  fn(handle.webview, handle.command, std::move(reply), handle.callback, handle.error);
}

}  // namespace qv::shell::bridge
