// Grant resolution and the permission rule on small hand-made tables.
#include <gtest/gtest.h>

#include "platform/url/url_pattern.h"
#include "shell/acl/acl.h"

namespace qv::shell::acl {
namespace {

constexpr std::string_view kPattern = "https://app.quillvane.example/*";

LocalOriginRule local_rule() { return {"http", "shell.localhost", {}}; }

// Parses and classifies against local_rule; a failed parse is reported, but the result is
// dereferenced anyway, so every href passed here must parse.
CallOrigin caller(std::string_view href) {
  auto url = url::parse(href);
  EXPECT_TRUE(url.has_value()) << href;
  return classify_origin(*url, local_rule());
}

// The compile result is dereferenced unchecked, so patterns passed here must compile.
LabelGlob glob(std::string_view pattern) { return *glob_compile(pattern); }

// The second field holds window-label globs and the third webview-label globs; resolve_grants
// takes the webview label before the window label.
CommandGrant local_grant(std::string_view window = "main") {
  return CommandGrant{LocalOrigin{}, {glob(window)}, {}, {}};
}
CommandGrant remote_grant(std::string_view window = "main") {
  return CommandGrant{*url_pattern_compile(kPattern), {glob(window)}, {}, {}};
}

bool is_remote(const CommandGrant& g) { return std::holds_alternative<RemoteOriginPattern>(g.origin); }

// Components the text leaves out take defaults: username, password, search and hash become "*",
// while the port stays empty and so matches only the default port.
TEST(AclRemotePattern, CompilesWithDefaultComponents) {
  auto pattern = url_pattern_compile(kPattern);
  ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
  EXPECT_EQ(pattern->source, kPattern);
  const url::UrlPattern& p = *pattern->compiled;
  EXPECT_EQ(p.component(url::Component::protocol), "https");
  EXPECT_EQ(p.component(url::Component::username), "*");
  EXPECT_EQ(p.component(url::Component::password), "*");
  EXPECT_EQ(p.component(url::Component::hostname), "app.quillvane.example");
  EXPECT_EQ(p.component(url::Component::port), "");
  EXPECT_EQ(p.component(url::Component::pathname), "/*");
  EXPECT_EQ(p.component(url::Component::search), "*");
  EXPECT_EQ(p.component(url::Component::hash), "*");
}

// An absent path, a bare "/" and an empty "?#" all compile pathname, search and hash to "*"; port
// 8443 still fails because the port component stays empty.
TEST(AclRemotePattern, BarePathsSearchesAndHashesMeanAny) {
  for (std::string_view text : {"https://h.example", "https://h.example/", "https://h.example/?#"}) {
    SCOPED_TRACE(text);
    auto pattern = url_pattern_compile(text);
    ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
    EXPECT_EQ(pattern->compiled->component(url::Component::pathname), "*");
    EXPECT_EQ(pattern->compiled->component(url::Component::search), "*");
    EXPECT_EQ(pattern->compiled->component(url::Component::hash), "*");
    EXPECT_TRUE(pattern->compiled->test(*url::parse("https://h.example/any/path?q#f")));
    EXPECT_FALSE(pattern->compiled->test(*url::parse("https://h.example:8443/")));
  }
}

// Failures come back as an error value: one pattern has no protocol, the other an unbalanced "("
// in its path.
TEST(AclRemotePattern, ErrorsAreReturned) {
  EXPECT_FALSE(url_pattern_compile("/relative/*").has_value());  // no protocol
  EXPECT_FALSE(url_pattern_compile("https://h.example/(").has_value());
}

// Local means exactly the rule's scheme and host, with the default port allowed when written out;
// any other port, scheme or host, including a longer host or plain localhost, is remote.
TEST(AclOrigin, ClassifiesTheLocalPageOriginAndEverythingElse) {
  const struct {
    std::string_view href;
    bool local;
  } cases[] = {
      {"http://shell.localhost", true},           {"http://shell.localhost/index.html?x#y", true},
      {"http://shell.localhost:80/", true},  // the default port, written out
      {"http://shell.localhost:8080/", false},    {"https://shell.localhost/", false},
      {"http://other.localhost/", false},  // no custom scheme registered
      {"http://shell.localhost.example/", false}, {"http://localhost/", false},
      {"https://app.quillvane.example/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.href);
    EXPECT_EQ(caller(c.href).kind == CallOrigin::Kind::local, c.local);
  }
}

// A registered scheme name makes <name>.localhost local, but only over the rule's http scheme;
// unregistered names stay remote.
TEST(AclOrigin, ARegisteredCustomSchemeOnLocalhostIsLocal) {
  LocalOriginRule rule = local_rule();
  rule.custom_schemes = {"media"};
  EXPECT_EQ(classify_origin(*url::parse("http://media.localhost/a"), rule).kind, CallOrigin::Kind::local);
  EXPECT_EQ(classify_origin(*url::parse("https://media.localhost/a"), rule).kind, CallOrigin::Kind::remote);
  EXPECT_EQ(classify_origin(*url::parse("http://video.localhost/a"), rule).kind, CallOrigin::Kind::remote);
}

// Denial looks at origin only: the local caller meets the denied local grant and gets nothing,
// while the remote caller keeps just the allowed remote grant.
TEST(AclResolve, DeniedGrantOfTheCallersOriginWinsOverAllowed) {
  PermissionTable table;
  table.allowed["cmd"] = {local_grant(), remote_grant()};
  table.denied["cmd"] = {local_grant("nothing-matches-labels-here")};
  // The denied grant's origin matches a Local caller; its labels are not consulted.
  EXPECT_FALSE(resolve_grants(table, "cmd", caller("http://shell.localhost/"), "main", "main"));
  // A Remote caller is not denied by a Local grant.
  auto remote = resolve_grants(table, "cmd", caller("https://app.quillvane.example/"), "main", "main");
  ASSERT_TRUE(remote);
  ASSERT_EQ(remote->size(), 1u);
  EXPECT_TRUE(is_remote((*remote)[0]));
}

// Of four stored grants a local caller in window "main" gets the first and fourth, in stored order
// and both kept though equal; the remote one fails on origin and "other" on its label.
TEST(AclResolve, KeepsMatchingCopiesInStoredOrderAndDuplicates) {
  PermissionTable table;
  table.allowed["cmd"] = {local_grant(), remote_grant(), local_grant("other"), local_grant()};
  auto grants = resolve_grants(table, "cmd", caller("http://shell.localhost/"), "wv", "main");
  ASSERT_TRUE(grants);
  ASSERT_EQ(grants->size(), 2u);
  EXPECT_FALSE(is_remote((*grants)[0]));
  EXPECT_FALSE(is_remote((*grants)[1]));
  // Copies share the compiled origin pattern with the table.
  auto remote = resolve_grants(table, "cmd", caller("https://app.quillvane.example/"), "wv", "main");
  ASSERT_TRUE(remote);
  EXPECT_EQ(std::get<RemoteOriginPattern>((*remote)[0].origin).compiled,
            std::get<RemoteOriginPattern>(table.allowed["cmd"][1].origin).compiled);
}

// Either label list admits a call: webview "panel-1" matches "panel-*", window "main" matches the
// window glob, and a call matching neither is refused.
TEST(AclResolve, WebviewLabelPatternsAlsoMatch) {
  PermissionTable table;
  CommandGrant grant{LocalOrigin{}, {glob("main")}, {glob("panel-*")}, {}};
  table.allowed["cmd"] = {grant};
  const CallOrigin local = caller("http://shell.localhost/");
  EXPECT_TRUE(resolve_grants(table, "cmd", local, "panel-1", "other"));
  EXPECT_TRUE(resolve_grants(table, "cmd", local, "x", "main"));
  EXPECT_FALSE(resolve_grants(table, "cmd", local, "x", "other"));
}

// No match yields std::nullopt, never an empty list, whether grants exist but none fits the origin
// or the command has no entry.
TEST(AclResolve, NoneRatherThanEmpty) {
  PermissionTable table;
  table.allowed["cmd"] = {remote_grant()};
  EXPECT_EQ(resolve_grants(table, "cmd", caller("http://shell.localhost/"), "main", "main"), std::nullopt);
  EXPECT_EQ(resolve_grants(table, "missing", caller("http://shell.localhost/"), "main", "main"), std::nullopt);
}

// The caller's host differs from kPattern's, so neither grant applies and the refusal quotes the
// command as sent; kChannelFetchCommand passes for that same caller without resolving grants.
TEST(AclRule, RefusesWithTheCommandAsSentAndExemptsChannelFetch) {
  PermissionTable table;
  table.has_own_manifest = true;
  table.allowed["plugin:window|close"] = {local_grant(), remote_grant()};
  const CallOrigin remote = caller("https://www.quillvane.example/");

  auto refused = check_permission(table, "plugin:window|close", remote, "main", "main");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Command plugin:window|close not allowed by ACL");

  auto fetch = check_permission(table, kChannelFetchCommand, remote, "main", "main");
  ASSERT_TRUE(fetch);
  EXPECT_FALSE(fetch->grants);
}

// Without the program's own manifest a local caller may run "anything" with no grants; a remote
// caller, "plugin:app|name", and any call once has_own_manifest is set are refused.
TEST(AclRule, ApplicationCommandsFromLocalEscapeOnlyWithoutOwnManifest) {
  PermissionTable table;
  const CallOrigin local = caller("http://shell.localhost/");
  const CallOrigin remote = caller("https://app.quillvane.example/");
  table.has_own_manifest = false;
  EXPECT_TRUE(check_permission(table, "anything", local, "main", "main"));
  EXPECT_FALSE(check_permission(table, "anything", remote, "main", "main"));
  EXPECT_FALSE(check_permission(table, "plugin:app|name", local, "main", "main"));
  table.has_own_manifest = true;
  EXPECT_FALSE(check_permission(table, "anything", local, "main", "main"));
}

}  // namespace
}  // namespace qv::shell::acl
