// Splits a pattern written as one URL-like string ("https://*.example.com/:id?*") into its
// components, without canonicalizing them. Groups ("{...}", "(...)") hide the component
// separators inside them.

#include "support/url_pattern_internal.h"

namespace zunri::support::url_pattern_detail {
namespace {

// Parser states; each component state names the UrlPatternInit field that receives the text
// gathered while in it, and field() maps init, authority and done to nothing, so text read in
// those states is never stored.
enum class State { init, protocol, authority, username, password, hostname, port, pathname, search, hash, done };

// Walks the token list once as a state machine: component_start_ marks the first token of the
// current component, and change_state() cuts the input text from that token up to the current one
// into the field of the state being left.
class ConstructorStringParser {
 public:
  ConstructorStringParser(std::string_view input, std::vector<Token> tokens) : input_(input), tokens_(std::move(tokens)) {}

  // token_increment_ is reset to 1 on each pass; change_state() and rewind() set it to 0, so the
  // index they leave behind is read next instead of being skipped.
  Result<UrlPatternInit> run() {
    while (token_index_ < tokens_.size()) {
      token_increment_ = 1;
      if (tokens_[token_index_].type == TokenType::end) {
        // Reaching the end still in init means no literal ':' was found, so the string has no
        // protocol: it is re-read from its start, e.g. "#top" becomes hash "top" and "/a?x"
        // becomes pathname "/a" and search "x".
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
        change_state(State::done, 0);
        break;
      }
      // Open tokens are counted and never passed to step(), and every token inside a group is
      // skipped, so separators inside "{...}" split nothing; the closing token itself does reach
      // step().
      if (tokens_[token_index_].type == TokenType::open) {
        ++group_depth_;
        token_index_ += token_increment_;
        continue;
      }
      if (group_depth_ > 0) {
        if (tokens_[token_index_].type == TokenType::close) {
          --group_depth_;
        } else {
          token_index_ += token_increment_;
          continue;
        }
      }
      if (Status s = step(); !s) return fail(s.error());
      token_index_ += token_increment_;
    }
    // A pattern that names a hostname but no port gets an empty port rather than leaving it not
    // given.
    if (result_.hostname && !result_.port) result_.port = "";
    return std::move(result_);
  }

 private:
  Status step() {
    switch (state_) {
      case State::init:
        // The first literal ':' shows the text so far is a protocol; rewinding re-walks it from
        // the component start in the protocol state.
        if (is_protocol_suffix()) rewind_and_set_state(State::protocol);
        break;
      case State::protocol:
        if (is_protocol_suffix()) {
          if (Status s = compute_protocol_matches_special_scheme(); !s) return s;
          State next = State::pathname;
          size_t skip = 1;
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
        // An '@' proves the text read so far is userinfo, so it is re-read as username; a '/', '?'
        // or '#' reached first means there is none and it is re-read as hostname.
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
        // Bracket depth keeps the colons of "[::1]" from being taken as the port prefix.
        if (is_ipv6_open()) ++ipv6_bracket_depth_;
        else if (is_ipv6_close()) --ipv6_bracket_depth_;
        else if (is_port_prefix() && ipv6_bracket_depth_ == 0) change_state(State::port, 1);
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
      case State::done: break;
    }
    return {};
  }

  std::optional<std::string>* field(State state) {
    switch (state) {
      case State::protocol: return &result_.protocol;
      case State::username: return &result_.username;
      case State::password: return &result_.password;
      case State::hostname: return &result_.hostname;
      case State::port: return &result_.port;
      case State::pathname: return &result_.pathname;
      case State::search: return &result_.search;
      case State::hash: return &result_.hash;
      default: return nullptr;
    }
  }

  void change_state(State new_state, size_t skip) {
    if (auto* f = field(state_)) *f = make_component_string();
    if (state_ != State::init && new_state != State::done) {
      const bool before_host = state_ == State::protocol || state_ == State::authority || state_ == State::username ||
                               state_ == State::password;
      const bool through_port = before_host || state_ == State::hostname || state_ == State::port;
      if (before_host &&
          (new_state == State::port || new_state == State::pathname || new_state == State::search ||
           new_state == State::hash) &&
          !result_.hostname) {
        result_.hostname = "";
      }
      if (through_port && (new_state == State::search || new_state == State::hash) && !result_.pathname) {
        result_.pathname = protocol_matches_special_scheme_ ? "/" : "";
      }
      if ((through_port || state_ == State::pathname) && new_state == State::hash && !result_.search) {
        result_.search = "";
      }
    }
    state_ = new_state;
    // skip steps over separator tokens, so the new component starts at the token after them.
    token_index_ += skip;
    component_start_ = token_index_;
    token_increment_ = 0;
  }

  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }
  void rewind_and_set_state(State state) {
    rewind();
    state_ = state;
  }

  // Indexes past the end yield the last token, so look-ahead such as next_is_authority_slashes()
  // never reads out of range.
  const Token& safe_token(size_t index) const { return index < tokens_.size() ? tokens_[index] : tokens_.back(); }

  // Only literal tokens count as separators; a name, group or wildcard token never does, even when
  // its value matches.
  bool is_non_special_pattern_char(size_t index, std::string_view value) const {
    const Token& token = safe_token(index);
    if (token.value != value) return false;
    return token.type == TokenType::character || token.type == TokenType::escaped_char ||
           token.type == TokenType::invalid_char;
  }
  bool is_protocol_suffix() const { return is_non_special_pattern_char(token_index_, ":"); }
  bool next_is_authority_slashes() const {
    return is_non_special_pattern_char(token_index_ + 1, "/") && is_non_special_pattern_char(token_index_ + 2, "/");
  }
  bool is_identity_terminator() const { return is_non_special_pattern_char(token_index_, "@"); }
  bool is_password_prefix() const { return is_non_special_pattern_char(token_index_, ":"); }
  bool is_port_prefix() const { return is_non_special_pattern_char(token_index_, ":"); }
  bool is_pathname_start() const { return is_non_special_pattern_char(token_index_, "/"); }
  bool is_search_prefix() const {
    if (is_non_special_pattern_char(token_index_, "?")) return true;
    if (tokens_[token_index_].value != "?") return false;
    // A '?' at the very start has nothing before it to modify, so it can only begin the search.
    if (token_index_ == 0) return true;
    // A '?' after a name, group, '}' or '*' is that part's modifier, not the query.
    const TokenType previous = safe_token(token_index_ - 1).type;
    return !(previous == TokenType::name || previous == TokenType::regexp || previous == TokenType::close ||
             previous == TokenType::asterisk);
  }
  bool is_hash_prefix() const { return is_non_special_pattern_char(token_index_, "#"); }
  bool is_ipv6_open() const { return is_non_special_pattern_char(token_index_, "["); }
  bool is_ipv6_close() const { return is_non_special_pattern_char(token_index_, "]"); }

  std::string make_component_string() const {
    // The start token is fetched through safe_token() because a skip can move component_start_
    // past the last token.
    const size_t start = safe_token(component_start_).index;
    const size_t end = tokens_[token_index_].index;
    return std::string(input_.substr(start, end - start));
  }

  Status compute_protocol_matches_special_scheme() {
    // The protocol text is compiled as a pattern to tell whether it can match a special scheme; a
    // protocol that fails to compile fails the whole parse.
    auto component = compile_component(make_component_string(), canonicalize_protocol, default_options());
    if (!component) return fail(component.error());
    protocol_matches_special_scheme_ = protocol_component_matches_special_scheme(component.value());
    return {};
  }

  // A view into the caller's string; the parser must not outlive it.
  std::string_view input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  size_t component_start_ = 0;
  size_t token_index_ = 0;
  size_t token_increment_ = 1;
  size_t group_depth_ = 0;
  // Signed, so an unmatched ']' only pushes the depth below zero, where a ':' still does not count
  // as a port prefix.
  int ipv6_bracket_depth_ = 0;
  bool protocol_matches_special_scheme_ = false;
  State state_ = State::init;
};

}  // namespace

Result<UrlPatternInit> parse_constructor_string(std::string_view input) {
  // The lenient policy is used here; any tokenizer error is passed on as the parse error.
  auto tokens = tokenize(input, TokenizePolicy::lenient);
  if (!tokens) return fail(tokens.error());
  return ConstructorStringParser(input, std::move(tokens.value())).run();
}

}  // namespace zunri::support::url_pattern_detail
