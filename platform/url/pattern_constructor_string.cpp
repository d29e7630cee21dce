// The constructor-string parser, URL Pattern Standard, "constructor string parsing":
// splits a pattern string such as "https://*.example.com/app/*?q=:v" into its components.
#include <optional>

#include "platform/url/pattern_canonicalize.h"
#include "platform/url/pattern_component.h"
#include "platform/url/pattern_parser.h"
#include "platform/url/url_pattern.h"

namespace qv::url {

namespace {

using namespace pattern;

// URL Pattern Standard, "constructor string parser state"
enum class State { init, protocol, authority, username, password, hostname, port, pathname, search, hash, done };

// URL Pattern Standard, "constructor string parser"
class ConstructorStringParser {
 public:
  // Token indices are code-point offsets into input_, which make_component_string slices.
  ConstructorStringParser(std::u32string input, std::vector<Token> tokens)
      : input_(std::move(input)), tokens_(std::move(tokens)) {}

  // URL Pattern Standard, "parse a constructor string"
  std::expected<UrlPatternInit, PatternError> run() {
    // token_increment_ is reset to 1 on each pass; change_state and rewind set it to 0 because
    // they have already placed token_index_ where the next pass must start.
    while (token_index_ < tokens_.size()) {
      token_increment_ = 1;
      // Reaching the end still in init means no protocol ":" was found, so the whole string is
      // re-read from the start as a pathname, or as search or hash when it begins with "?" or "#".
      // For "/foo?x" the rescan starts in pathname and "?" then switches to search.
      if (tokens_[token_index_].type == TokenType::end) {
        if (state_ == State::init) {
          rewind();
          if (is_hash_prefix()) change_state(State::hash, 1);
          else if (is_search_prefix()) change_state(State::search, 1);
          else change_state(State::pathname, 0);
          token_index_ += token_increment_;
          continue;
        }
        if (state_ == State::authority) {
          rewind_and_set_state(State::hostname);
          token_index_ += token_increment_;
          continue;
        }
        // The done transition still writes the component that was open at the end.
        change_state(State::done, 0);
        break;
      }
      // Tokens inside "{...}" never change state, so separators in a group stay in the current
      // component; a close token falls through to the switch after lowering the depth.
      if (is_group_open()) {
        ++group_depth_;
        token_index_ += token_increment_;
        continue;
      }
      if (group_depth_ > 0) {
        if (is_group_close()) {
          --group_depth_;
        } else {
          token_index_ += token_increment_;
          continue;
        }
      }
      switch (state_) {
        case State::init:
          // The text so far is a protocol: rewind to its start and re-scan it in the protocol
          // state, which meets the same ":" again.
          if (is_protocol_suffix()) rewind_and_set_state(State::protocol);
          break;
        case State::protocol:
          if (is_protocol_suffix()) {
            auto special = compute_protocol_matches_special_scheme();
            if (!special) return std::unexpected(std::move(special.error()));
            State next = State::pathname;
            std::size_t skip = 1;
            // "://" skips the ":" and both slashes (3 tokens). A special scheme without slashes
            // still goes to authority, as in "https:example.com"; any other scheme without them
            // goes straight to pathname.
            if (next_is_authority_slashes()) {
              next = State::authority;
              skip = 3;
            } else if (protocol_matches_special_scheme_) {
              next = State::authority;
            }
            change_state(next, skip);
          }
          break;
        case State::authority:
          // "@" means there is userinfo, so the authority is re-scanned as a username; "/", "?" or
          // "#" first means there is none, so it is re-scanned as a hostname.
          if (is_identity_terminator()) rewind_and_set_state(State::username);
          else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) rewind_and_set_state(State::hostname);
          break;
        case State::username:
          if (is_password_prefix()) change_state(State::password, 1);
          else if (is_identity_terminator()) change_state(State::hostname, 1);
          break;
        case State::password:
          if (is_identity_terminator()) change_state(State::hostname, 1);
          break;
        case State::hostname:
          // Bracket depth keeps a ":" inside an IPv6 literal such as "[::1]" from starting the
          // port; pathname starts with skip 0 so the "/" stays in the pathname.
          if (is_non_special_pattern_char(token_index_, U"[")) ++ipv6_bracket_depth_;
          else if (is_non_special_pattern_char(token_index_, U"]")) --ipv6_bracket_depth_;
          else if (is_non_special_pattern_char(token_index_, U":") && ipv6_bracket_depth_ == 0)
            change_state(State::port, 1);
          else if (is_pathname_start()) change_state(State::pathname, 0);
          else if (is_search_prefix()) change_state(State::search, 1);
          else if (is_hash_prefix()) change_state(State::hash, 1);
          break;
        case State::port:
          if (is_pathname_start()) change_state(State::pathname, 0);
          else if (is_search_prefix()) change_state(State::search, 1);
          else if (is_hash_prefix()) change_state(State::hash, 1);
          break;
        case State::pathname:
          if (is_search_prefix()) change_state(State::search, 1);
          else if (is_hash_prefix()) change_state(State::hash, 1);
          break;
        case State::search:
          if (is_hash_prefix()) change_state(State::hash, 1);
          break;
        case State::hash:
        case State::done:
          break;
      }
      token_index_ += token_increment_;
    }
    // A string with a hostname but no port gets an empty port rather than leaving it absent.
    if (result_.hostname && !result_.port) result_.port = "";
    return std::move(result_);
  }

 private:
  // init, authority and done have no field, so change_state writes nothing when leaving them.
  std::optional<std::string>* slot(State s) {
    switch (s) {
      case State::protocol:
        return &result_.protocol;
      case State::username:
        return &result_.username;
      case State::password:
        return &result_.password;
      case State::hostname:
        return &result_.hostname;
      case State::port:
        return &result_.port;
      case State::pathname:
        return &result_.pathname;
      case State::search:
        return &result_.search;
      case State::hash:
        return &result_.hash;
      default:
        return nullptr;
    }
  }

  // URL Pattern Standard, "change state"
  void change_state(State next, std::size_t skip) {
    // The component spans from the token at component_start_ up to, not including, the current
    // token.
    if (auto* s = slot(state_)) *s = make_component_string();
    if (state_ != State::init && next != State::done) {
      const bool before_host = state_ == State::protocol || state_ == State::authority || state_ == State::username ||
                               state_ == State::password;
      const bool up_to_port = before_host || state_ == State::hostname || state_ == State::port;
      if (before_host &&
          (next == State::port || next == State::pathname || next == State::search || next == State::hash) &&
          !result_.hostname) {
        result_.hostname = "";
      }
      if (up_to_port && (next == State::search || next == State::hash) && !result_.pathname)
        result_.pathname = protocol_matches_special_scheme_ ? "/" : "";
      if ((up_to_port || state_ == State::pathname) && next == State::hash && !result_.search) result_.search = "";
    }
    state_ = next;
    // The new component starts after the skipped separator tokens.
    token_index_ += skip;
    component_start_ = token_index_;
    token_increment_ = 0;
  }

  // URL Pattern Standard, "rewind"
  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }
  // URL Pattern Standard, "rewind and set state"
  void rewind_and_set_state(State s) {
    rewind();
    state_ = s;
  }

  // URL Pattern Standard, "get a safe token"
  const Token& safe_token(std::size_t index) const { return index < tokens_.size() ? tokens_[index] : tokens_.back(); }

  // URL Pattern Standard, "is a non special pattern char"
  bool is_non_special_pattern_char(std::size_t index, std::u32string_view value) const {
    // Both the text and a literal-character token type must agree, so name, regexp, asterisk and
    // group tokens never count as separators.
    const Token& t = safe_token(index);
    if (t.value != encode_utf8(value)) return false;
    return t.type == TokenType::character || t.type == TokenType::escaped_char || t.type == TokenType::invalid_char;
  }

  // URL Pattern Standard, "is a protocol suffix"
  bool is_protocol_suffix() const { return is_non_special_pattern_char(token_index_, U":"); }
  // URL Pattern Standard, "next is authority slashes"
  bool next_is_authority_slashes() const {
    return is_non_special_pattern_char(token_index_ + 1, U"/") && is_non_special_pattern_char(token_index_ + 2, U"/");
  }
  // URL Pattern Standard, "is an identity terminator"
  bool is_identity_terminator() const { return is_non_special_pattern_char(token_index_, U"@"); }
  // URL Pattern Standard, "is a password prefix"
  bool is_password_prefix() const { return is_non_special_pattern_char(token_index_, U":"); }
  // URL Pattern Standard, "is a pathname start"
  bool is_pathname_start() const { return is_non_special_pattern_char(token_index_, U"/"); }
  // URL Pattern Standard, "is a hash prefix"
  bool is_hash_prefix() const { return is_non_special_pattern_char(token_index_, U"#"); }
  // URL Pattern Standard, "is a search prefix"
  bool is_search_prefix() const {
    // A "?" that is not a plain character starts the search unless it follows a name, regexp,
    // close or asterisk token, where it is the optional modifier: in "/:id?" it modifies ":id".
    if (is_non_special_pattern_char(token_index_, U"?")) return true;
    if (tokens_[token_index_].value != "?") return false;
    if (token_index_ == 0) return true;
    const TokenType previous = safe_token(token_index_ - 1).type;
    return !(previous == TokenType::name || previous == TokenType::regexp || previous == TokenType::close ||
             previous == TokenType::asterisk);
  }
  // URL Pattern Standard, "is a group open"
  bool is_group_open() const { return tokens_[token_index_].type == TokenType::open; }
  // URL Pattern Standard, "is a group close"
  bool is_group_close() const { return tokens_[token_index_].type == TokenType::close; }

  // URL Pattern Standard, "make a component string"
  std::string make_component_string() const {
    // safe_token is used for the start because the skip in change_state can move component_start_
    // past the last token.
    const std::size_t start = safe_token(component_start_).index;
    const std::size_t end = tokens_[token_index_].index;
    return encode_utf8(std::u32string_view(input_).substr(start, end - start));
  }

  // URL Pattern Standard, "compute protocol matches a special scheme flag"
  std::expected<void, PatternError> compute_protocol_matches_special_scheme() {
    // The protocol text is compiled with canonicalize_protocol and the default options just to
    // learn whether it could match a special scheme; a compile error aborts the whole parse.
    auto component = CompiledComponent::compile(make_component_string(), canonicalize_protocol, kDefaultOptions);
    if (!component) return std::unexpected(std::move(component.error()));
    protocol_matches_special_scheme_ = component->matches_special_scheme();
    return {};
  }

  std::u32string input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  // Token index where the current component's text begins.
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  std::size_t token_increment_ = 1;
  std::size_t group_depth_ = 0;
  // Signed, so an unmatched "]" lowers it below zero.
  long ipv6_bracket_depth_ = 0;
  bool protocol_matches_special_scheme_ = false;
  State state_ = State::init;
};

}  // namespace

// URL Pattern Standard, "parse a constructor string"
std::expected<UrlPatternInit, PatternError> parse_constructor_string(std::string_view input) {
  // The tokenizer works on code points, and its token indices are offsets into the same decoded
  // string handed to the parser.
  std::u32string code_points = decode_utf8(input);
  auto tokens = tokenize(code_points, TokenizePolicy::lenient);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  return ConstructorStringParser(std::move(code_points), std::move(*tokens)).run();
}

}  // namespace qv::url
