// Command permissions: label globs, remote origin patterns, grants, the resolved table,
// the caller's origin and the permission rule applied to every command call.
//
// The table is built once before the shell exists and never changes afterwards, so every
// operation below reads it without a lock and may run on any thread.
#pragma once

#include <cstdint>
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
#include "shell/acl/command_key.h"

// Kept behind a pointer and named in a result only; the users that compile or match a pattern
// include platform/url/url_pattern.h themselves.
namespace qv::url {
class UrlPattern;
struct PatternError;
}  // namespace qv::url

namespace qv::shell::acl {

// Byte-wise ordering of text keys (a prefix sorts first), as every text-keyed map here uses;
// transparent, so lookups by string_view allocate nothing.
using TextLess = std::less<>;
template <class V>
using TextMap = std::map<std::string, V, TextLess>;

// ---- Permission manifests: the vocabulary the grants are written in. Carried, never consulted.

struct PermissionEntry {
  std::string identifier;  // "allow-<name>" or "deny-<name>"
  std::optional<std::string> description;
  std::vector<std::string> allow;  // command names
  std::vector<std::string> deny;
  std::optional<std::vector<std::string>> scope_allow;  // JSON values, as text
  std::optional<std::vector<std::string>> scope_deny;
  std::optional<std::vector<std::uint8_t>> platforms;  // platform codes
  std::optional<std::uint64_t> scope_id;               // never zero when present
};

struct PermissionGroup {
  std::string identifier;  // "default"
  std::string description;
  std::vector<std::string> permissions;  // members in stored order, never sorted
};

struct PermissionManifest {
  std::optional<PermissionGroup> default_group;
  TextMap<PermissionEntry> permissions;  // by identifier
  TextMap<PermissionGroup> groups;
  std::optional<std::string> global_scope_schema;  // JSON text
};

// ---- Grants

// A compiled window or web-view label pattern. Copies share the compiled form.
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
  std::optional<std::uint64_t> scope;
};

using GrantTable = TextMap<std::vector<CommandGrant>>;

// Command scopes; no grant of this program carries one, so it stays empty.
struct Scope {
  std::vector<std::string> allow;  // JSON values, as text
  std::vector<std::string> deny;
};
struct ScopeTable {
  std::map<std::uint64_t, Scope> command_scopes;
  TextMap<Scope> global_scopes;
};

struct PermissionTable {
  TextMap<PermissionManifest> manifests;
  GrantTable allowed;
  GrantTable denied;
  ScopeTable scopes;
  bool has_own_manifest = false;
};

// ---- Callers

// The caller of a command, classified from the URL the call carries.
struct CallOrigin {
  enum class Kind { local, remote } kind;
  url::Url url;  // the caller's URL (kept for both kinds)
};

// The local page origin, "http://<name>.localhost", and the names of registered custom schemes.
struct LocalOriginRule {
  std::string scheme;                       // "http"
  std::string host;                         // "shell.localhost"
  std::vector<std::string> custom_schemes;  // none in this program
};

// Local when the caller has the local page origin's scheme and host (and its default port), or
// is "http://<custom scheme>.localhost" for a registered custom scheme; Remote otherwise.
CallOrigin classify_origin(const url::Url& caller, const LocalOriginRule& rule);

// ---- Building

// A label pattern; a syntax error is returned.
std::expected<LabelGlob, text::GlobError> glob_compile(std::string_view pattern);

// The remote origin pattern with its default components: no port given means the default port,
// an absent or empty search or hash and a path of "" or "/" mean any.
std::expected<RemoteOriginPattern, url::PatternError> url_pattern_compile(std::string_view pattern);

// ---- Checking

// The grants matching this call, as copies in stored order (duplicates kept), or nullopt when
// none matched. Allocates only the returned copies.
std::optional<std::vector<CommandGrant>> resolve_grants(const PermissionTable& table, std::string_view command,
                                                        const CallOrigin& origin, std::string_view webview_label,
                                                        std::string_view window_label);

// The permission rule. Ok carries the matched grants (or none); the error is the refusal text
// "Command <command> not allowed by ACL".
struct Permitted {
  std::optional<std::vector<CommandGrant>> grants;
};
std::expected<Permitted, std::string> check_permission(const PermissionTable& table, std::string_view command,
                                                       const CallOrigin& origin, std::string_view webview_label,
                                                       std::string_view window_label);

std::string not_allowed_message(std::string_view command);

}  // namespace qv::shell::acl
