#include "shell/acl/acl.h"

#include <algorithm>

#include "platform/url/url_pattern.h"

namespace qv::shell::acl {
namespace {

constexpr std::string_view kLocalhostSuffix = ".localhost";

bool origin_matches(const OriginKind& grant_origin, const CallOrigin& caller) {
  if (const auto* remote = std::get_if<RemoteOriginPattern>(&grant_origin)) {
    return caller.kind == CallOrigin::Kind::remote && remote->compiled->test(caller.url);
  }
  return caller.kind == CallOrigin::Kind::local;
}

bool any_matches(const std::vector<LabelGlob>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [label](const LabelGlob& g) { return g.compiled.matches(label); });
}

bool grant_matches(const CommandGrant& grant, const CallOrigin& caller, std::string_view webview_label,
                   std::string_view window_label) {
  // The labels are cheaper to test than the origin; the outcome is the same in either order.
  return (any_matches(grant.webviews, webview_label) || any_matches(grant.windows, window_label)) &&
         origin_matches(grant.origin, caller);
}

}  // namespace

CallOrigin classify_origin(const url::Url& caller, const LocalOriginRule& rule) {
  // The local page origin is served on its scheme's default port only; a caller on another
  // port of the same host name is some other server and stays Remote.
  const bool local_scheme = caller.scheme() == rule.scheme && !caller.port_number();
  bool local = false;
  if (local_scheme) {
    const std::string host = caller.hostname();
    // Rules 1 and 2: the local page origin itself, which is also the application's base URL
    // because the frontend is a folder.
    local = host == rule.host;
    // Rule 3: "<custom scheme>.localhost" for a custom URI scheme registered with the shell.
    if (!local && host.size() > kLocalhostSuffix.size() && host.ends_with(kLocalhostSuffix)) {
      const std::string_view name = std::string_view(host).substr(0, host.size() - kLocalhostSuffix.size());
      const std::string_view own_name = std::string_view(rule.host).substr(
          0, rule.host.ends_with(kLocalhostSuffix) ? rule.host.size() - kLocalhostSuffix.size() : rule.host.size());
      local = name != own_name &&
              std::find(rule.custom_schemes.begin(), rule.custom_schemes.end(), name) != rule.custom_schemes.end();
    }
  }
  return CallOrigin{local ? CallOrigin::Kind::local : CallOrigin::Kind::remote, caller};
}

std::expected<LabelGlob, text::GlobError> glob_compile(std::string_view pattern) {
  auto compiled = text::Glob::compile(pattern);
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  return LabelGlob{std::string(pattern), std::move(*compiled)};
}

std::expected<RemoteOriginPattern, url::PatternError> url_pattern_compile(std::string_view pattern) {
  auto init = url::parse_constructor_string(pattern);
  if (!init) return std::unexpected(std::move(init.error()));
  if (!init->protocol) {
    return std::unexpected(url::PatternError{"origin pattern \"" + std::string(pattern) +
                                             "\" gives no protocol (a base URL would be needed)"});
  }
  if (init->hostname && !init->port) init->port.emplace();
  const auto any_when_empty = [](std::optional<std::string>& part) {
    if (!part || part->empty()) part = "*";
  };
  any_when_empty(init->search);
  any_when_empty(init->hash);
  if (!init->pathname || init->pathname->empty() || *init->pathname == "/") init->pathname = "*";

  auto compiled = url::UrlPattern::create(*init);
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  return RemoteOriginPattern{std::make_shared<const url::UrlPattern>(std::move(*compiled)), std::string(pattern)};
}

std::optional<std::vector<CommandGrant>> resolve_grants(const PermissionTable& table, std::string_view command,
                                                        const CallOrigin& origin, std::string_view webview_label,
                                                        std::string_view window_label) {
  if (const auto denied = table.denied.find(command); denied != table.denied.end()) {
    for (const CommandGrant& grant : denied->second) {
      if (origin_matches(grant.origin, origin)) return std::nullopt;
    }
  }
  const auto allowed = table.allowed.find(command);
  if (allowed == table.allowed.end()) return std::nullopt;

  std::optional<std::vector<CommandGrant>> matched;
  for (const CommandGrant& grant : allowed->second) {
    if (!grant_matches(grant, origin, webview_label, window_label)) continue;
    if (!matched) {
      matched.emplace();
      matched->reserve(allowed->second.size());  // one allocation for the whole result
    }
    matched->push_back(grant);
  }
  return matched;
}

std::string not_allowed_message(std::string_view command) {
  constexpr std::string_view kBefore = "Command ", kAfter = " not allowed by ACL";
  std::string message;
  message.reserve(kBefore.size() + command.size() + kAfter.size());
  message.append(kBefore).append(command).append(kAfter);
  return message;
}

std::expected<Permitted, std::string> check_permission(const PermissionTable& table, std::string_view command,
                                                       const CallOrigin& origin, std::string_view webview_label,
                                                       std::string_view window_label) {
  auto grants = resolve_grants(table, command, origin, webview_label, window_label);
  // Only an application command from the local page origin escapes the check, and only while
  // the application has no permission manifest of its own.
  const bool exempt =
      !command.starts_with(kCommandSetPrefix) && origin.kind == CallOrigin::Kind::local && !table.has_own_manifest;
  if (!exempt && !grants && command != kChannelFetchCommand) {
    return std::unexpected(not_allowed_message(command));
  }
  return Permitted{std::move(grants)};
}

}  // namespace qv::shell::acl
