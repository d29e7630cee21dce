// Command permissions: label globs, remote origin patterns, grants, the resolved table,
// the caller's origin and the permission rule applied to every command call.
#pragma once

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/text/glob.h"
#include "platform/url/url.h"
#include "platform/url/url_pattern.h"

namespace qv::shell::acl {

// A compiled window or web-view label pattern.
struct LabelGlob {
  std::string source;
  text::Glob compiled;
};

// "https://<host>/*" and its compiled form, shared by every copy of a grant.
struct RemoteOriginPattern {
  std::shared_ptr<const url::UrlPattern> compiled;
  std::string source;
};

struct LocalOrigin {};
using OriginKind = std::variant<LocalOrigin, RemoteOriginPattern>;

struct CommandGrant {
  OriginKind origin;
  std::vector<LabelGlob> windows;
  std::vector<LabelGlob> webviews;
  std::optional<std::string> scope;
};

// Byte-wise ordering of text keys (a prefix sorts first), as every text-keyed map here uses.
using TextLess = std::less<>;

struct PermissionEntry {
  std::string identifier;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct PermissionGroup {
  std::string identifier;
  std::vector<std::string> permissions;
};

struct PermissionManifest {
  std::map<std::string, PermissionEntry, TextLess> permissions;
  std::optional<PermissionGroup> default_group;
};

struct PermissionTable {
  std::map<std::string, PermissionManifest, TextLess> manifests;
  std::map<std::string, std::vector<CommandGrant>, TextLess> allowed;
  std::map<std::string, std::vector<CommandGrant>, TextLess> denied;
  bool has_own_manifest = false;
};

// The caller of a command, classified from the URL the call carries.
struct CallOrigin {
  enum class Kind { local, remote } kind;
  url::Url url;  // the caller's URL (kept for both kinds)
};

// The local page origin, "http://<name>.localhost", and the names of registered custom schemes.
struct LocalOriginRule {
  std::string scheme;          // "http"
  std::string host;            // "shell.localhost"
  std::vector<std::string> custom_schemes;  // none in this program
};

CallOrigin classify_origin(const url::Url& caller, const LocalOriginRule& rule);

// url_pattern_compile: the remote origin pattern with its default components.
std::expected<RemoteOriginPattern, url::PatternError> url_pattern_compile(std::string_view pattern);

// The grants matching this call, as copies in stored order, or nullopt when none matched.
std::optional<std::vector<CommandGrant>> resolve_grants(const PermissionTable& table,
                                                        std::string_view command,
                                                        const CallOrigin& origin,
                                                        std::string_view webview_label,
                                                        std::string_view window_label);

inline constexpr std::string_view kChannelFetchCommand = "plugin:__SHELL_CHANNEL__|fetch";

// The permission rule. Ok carries the matched grants (or none); the error is the refusal text
// "Command <command> not allowed by ACL".
struct Permitted {
  std::optional<std::vector<CommandGrant>> grants;
};
std::expected<Permitted, std::string> check_permission(const PermissionTable& table,
                                                       std::string_view command,
                                                       const CallOrigin& origin,
                                                       std::string_view webview_label,
                                                       std::string_view window_label);

}  // namespace qv::shell::acl
