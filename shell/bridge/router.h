// The bridge's shared state and the router that checks and dispatches every call.
#pragma once

#include <memory>
#include <string>

#include "shell/acl/acl.h"
#include "shell/bridge/call.h"
#include "shell/bridge/channel.h"
#include "shell/bridge/command_set.h"

namespace qv::shell::bridge {

class Bridge {
 public:
  Bridge(std::string invoke_key, std::shared_ptr<const acl::PermissionTable> table, acl::LocalOriginRule local_origin,
         CommandRouter router);

  // Adds a command set after those already registered.
  void register_command_set(CommandSet set) { sets_.add(std::move(set)); }

  const CommandSetStore& command_sets() const { return sets_; }
  const std::shared_ptr<ChannelQueue>& channels() const { return channels_; }
  const acl::PermissionTable& permissions() const { return *table_; }
  const acl::LocalOriginRule& local_origin() const { return local_origin_; }
  const CommandRouter& router() const { return router_; }
  bool key_matches(std::string_view presented) const;
  // Whether a call that presents `presented` goes on; a wrong key gets its one line on standard
  // error (dropped when standard error is full). The transports ask before they read a body.
  bool admit_key(std::string_view presented) const;
  const std::string& invoke_key() const { return invoke_key_; }

 private:
  std::string invoke_key_;
  std::shared_ptr<const acl::PermissionTable> table_;
  acl::LocalOriginRule local_origin_;
  CommandRouter router_;
  CommandSetStore sets_;
  std::shared_ptr<ChannelQueue> channels_ = std::make_shared<ChannelQueue>();
};

// The checks and the dispatch for one call of either transport: caller classification, invoke-key
// check (a wrong key drops the call with one line on standard error), permission rule, then a
// registered command set or the application's router. Refusals are error replies.
void route_call(const Bridge& bridge, const std::shared_ptr<WebView>& webview, IpcRequest request, ReplyFn reply);

// The standard-error line for a call that presented a wrong key: never shows the expected key
// (nor a presented value that holds it), and of the presented value only a short escaped
// prefix and its length.
std::string wrong_key_line(std::string_view presented, std::string_view expected);

}  // namespace qv::shell::bridge
