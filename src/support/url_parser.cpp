// The basic URL parser: a state machine over the input's bytes. Every character with a
// meaning to the parser is ASCII; other bytes only ever get percent-encoded (or go to the
// host parser, which reads UTF-8), so working on bytes gives the same result as working on
// code points once the input is valid UTF-8.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/url.h"

namespace zunri::support {
namespace {

using State = UrlParserState;
// at() returns this for any index outside the input, including -1 and n. It cannot collide with a
// real byte because bytes are read as unsigned char (0 to 255).
constexpr int kEof = -1;

bool is_c0_or_space(unsigned char c) {
  return c <= 0x20;
}
bool is_tab_or_newline(unsigned char c) {
  return c == '\t' || c == '\n' || c == '\r';
}
// OR-ing 0x20 folds upper case onto lower case. For example, 'A' (0x41) becomes 0x61 'a'. kEof
// stays -1 under the OR, so it is never taken for a letter.
bool is_ascii_alpha(int c) {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
bool is_ascii_digit(int c) {
  return c >= '0' && c <= '9';
}
bool is_scheme_code_point(int c) {
  return is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
}
char to_lower(int c) {
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

// At a byte >= 0x80 of `input`: the length of the well-formed UTF-8 sequence starting there,
// or 0 with `span` set to the bytes of the ill-formed part (which a decoder replaces by one
// U+FFFD, reading the next byte afresh).
size_t utf8_sequence_at(std::string_view input, size_t i, size_t& span) {
  const auto b = static_cast<unsigned char>(input[i]);
  size_t needed = 0;
  // lower and upper bound only the first continuation byte. E0 needs at least A0 (no overlong
  // three-byte forms), ED stops at 9F (no surrogates), F0 needs at least 90 (no overlong four-byte
  // forms), and F4 stops at 8F (nothing above U+10FFFF).
  unsigned char lower = 0x80, upper = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    needed = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    needed = 2;
    if (b == 0xE0) lower = 0xA0;
    if (b == 0xED) upper = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    needed = 3;
    if (b == 0xF0) lower = 0x90;
    if (b == 0xF4) upper = 0x8F;
  } else {
    // Bytes 80 to C1 and F5 to FF can never start a sequence, so each is an ill-formed part of its
    // own.
    span = 1;
    return 0;
  }
  size_t seen = 0;
  // The end of input also stops the scan. For example, "\xE2\x82" at the end gives needed 2 and
  // seen 1, so it returns 0 with span 2, and both bytes become one U+FFFD.
  while (seen < needed && i + 1 + seen < input.size()) {
    const auto next = static_cast<unsigned char>(input[i + 1 + seen]);
    if (next < lower || next > upper) break;
    // Only the first continuation byte has the narrowed range; later ones take the full 80 to BF.
    lower = 0x80;
    upper = 0xBF;
    ++seen;
  }
  span = seen + 1;
  // For a complete sequence, the result is its total length, e.g. 3 for E2 82 AC; span then equals
  // the same length.
  return seen == needed ? needed + 1 : 0;
}

bool is_valid_utf8(std::string_view input) {
  for (size_t i = 0; i < input.size();) {
    if (static_cast<unsigned char>(input[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t span = 0;
    // A 0 result means ill-formed. It fails at the first such part, so span is only used to step
    // past well-formed sequences.
    if (utf8_sequence_at(input, i, span) == 0) return false;
    i += span;
  }
  return true;
}

// Appends `input` to `out`, replacing each ill-formed UTF-8 sequence by U+FFFD the way a
// browser's decoder does.
void append_sanitized_utf8(std::string& out, std::string_view input) {
  for (size_t i = 0; i < input.size();) {
    if (static_cast<unsigned char>(input[i]) < 0x80) {
      out.push_back(input[i++]);
      continue;
    }
    size_t span = 0;
    // A valid sequence is copied whole, since span equals its length. For example, "a\xFFb"
    // becomes 'a', EF BF BD, 'b'.
    if (utf8_sequence_at(input, i, span) != 0) {
      out.append(input.data() + i, span);
    } else {
      out.append("\xEF\xBF\xBD", 3);
    }
    i += span;
  }
}

// Characters that may end a run of ordinary characters in the authority and host states
// (runs are copied at once; the state itself then decides what the character means).
bool ends_authority_run(char c) {
  // The stop character is never swallowed by the run: the next loop pass starts a new run at it.
  // So '\\' in a non-special URL, which the authority state treats as ordinary, is simply copied
  // as the first byte of the following run.
  return c == '@' || c == '/' || c == '?' || c == '#' || c == '\\';
}
bool ends_host_run(char c) {
  // ':' is added so the port separator is seen, and the brackets so that inside_brackets can
  // follow an IPv6 literal.
  return c == ':' || c == '[' || c == ']' || ends_authority_run(c);
}

// "C:" or "C|"; normalized only with ':'.
bool is_windows_drive_letter(std::string_view s) {
  // The '|' form is accepted here; the path state rewrites it to ':' when it becomes a file URL's
  // first segment.
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

bool is_single_dot_segment(std::string_view s) {
  // The second test matches "%2e" or "%2E", because OR-ing 0x20 folds 'E' onto 'e'.
  return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e');
}
bool is_double_dot_segment(std::string_view s) {
  auto dot_at = [&s](size_t& i) {
    if (i < s.size() && s[i] == '.') {
      i += 1;
      return true;
    }
    // i + 2 < size guarantees all three bytes of "%2e" exist before they are read.
    if (i + 2 < s.size() && s[i] == '%' && s[i + 1] == '2' && (s[i + 2] | 0x20) == 'e') {
      i += 3;
      return true;
    }
    return false;
  };
  // Two dots, each one byte or three, give a length from 2 (..) to 6 (%2e%2e). For example, ".%2E"
  // consumes 1 then 3, ends with i == 4 == size, and counts.
  if (s.size() < 2 || s.size() > 6) return false;
  size_t i = 0;
  return dot_at(i) && dot_at(i) && i == s.size();
}

void shorten_path(Url& url, bool is_file) {
  if (is_file && url.path.size() == 1 && is_normalized_windows_drive_letter(url.path[0])) return;
  if (!url.path.empty()) url.path.pop_back();
}

class Parser {
 public:
  // Only views of the input and a pointer to the base are kept, so both must outlive run(). url is
  // written in place, which for a state override means the existing URL is edited.
  Parser(std::string_view input, const Url* base, Url& url, std::optional<State> state_override)
      : input_(input), base_(base), url_(url), override_(state_override) {}

  Status run();

 private:
  // Returns the byte as 0 to 255, or kEof. This makes lookahead past the end, and the -1 index,
  // read as end of input instead of out of bounds.
  int at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<size_t>(i) < input_.size() ? static_cast<unsigned char>(input_[i]) : kEof;
  }
  std::string_view remaining() const {
    const size_t next = static_cast<size_t>(pointer_ + 1);
    return next < input_.size() ? input_.substr(next) : std::string_view{};
  }
  std::string_view rest_from_pointer() const {
    // Used for drive-letter lookahead starting at the current character; it is empty once the
    // pointer has passed the end.
    return static_cast<size_t>(pointer_) < input_.size() ? input_.substr(static_cast<size_t>(pointer_))
                                                         : std::string_view{};
  }
  bool special() const { return is_special_; }
  // Every scheme change must go through here, or special() and is_file_ would describe the old
  // scheme.
  void set_scheme(std::string_view scheme) {
    url_.scheme = scheme;
    is_special_ = is_special_scheme(url_.scheme);
    is_file_ = url_.scheme == "file";
  }

  std::string_view input_;
  const Url* base_;
  Url& url_;
  std::optional<State> override_;
  // Signed so it can be -1. A state "reconsumes" a character by decrementing, because the loop
  // increment brings it back to the same index in the new state.
  std::ptrdiff_t pointer_ = 0;
  bool is_special_ = false;  // cached: asked at almost every character
  bool is_file_ = false;
};

// Each pass reads one character, or kEof at the end, and acts on it by state. Many states copy
// whole runs and move pointer_ to the last byte they used. A state override starts in the given
// state, and several states then return early once their component is set.
Status Parser::run() {
  const bool has_override = override_.has_value();
  State state = override_.value_or(State::scheme_start);
  std::string buffer;
  // These flags belong to the authority and host states. They live outside the loop because those
  // states span many passes.
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  // With an override the URL already has a scheme, so the cached flags must describe it before any
  // state runs.
  is_special_ = is_special_scheme(url_.scheme);
  is_file_ = url_.scheme == "file";
  const auto n = static_cast<std::ptrdiff_t>(input_.size());

  for (;; ++pointer_) {
    const int c = at(pointer_);
    switch (state) {
      case State::scheme_start:
        if (is_ascii_alpha(c)) {
          buffer.push_back(to_lower(c));
          state = State::scheme;
        } else if (!has_override) {
          state = State::no_scheme;
          --pointer_;
        } else {
          return fail("invalid scheme");
        }
        break;

      case State::scheme:
        if (is_scheme_code_point(c)) {
          // The whole run of scheme characters is lower-cased into buffer at once; pointer_ then
          // sits on the run's last byte so the increment reaches the next character.
          std::ptrdiff_t end = pointer_ + 1;
          while (end < n && is_scheme_code_point(static_cast<unsigned char>(input_[end]))) ++end;
          for (std::ptrdiff_t i = pointer_; i < end; ++i) buffer.push_back(to_lower(input_[i]));
          pointer_ = end - 1;
        } else if (c == ':') {
          // Under an override, each refused change below returns success and leaves the URL
          // unchanged, rather than failing.
          if (has_override) {
            const bool buffer_special = is_special_scheme(buffer);
            // Changing between special and non-special schemes, or to "file" while the URL
            // has credentials or a port, or away from "file" with an empty host, is ignored.
            if (special() != buffer_special) return {};
            if ((url_.includes_credentials() || url_.port) && buffer == "file") return {};
            if (url_.scheme == "file" && url_.host && url_.host->kind == Host::Kind::empty) return {};
          }
          set_scheme(buffer);
          buffer.clear();
          if (has_override) {
            // For example, setting the scheme to "http" on a URL with port 80 drops the port,
            // since it is now the default.
            if (url_.port && url_.port == default_port(url_.scheme)) url_.port.reset();
            return {};
          }
          if (is_file_) {
            state = State::file;
          } else if (special() && base_ != nullptr && base_->scheme == url_.scheme) {
            state = State::special_relative_or_authority;
          } else if (special()) {
            state = State::special_authority_slashes;
          } else if (at(pointer_ + 1) == '/') {
            state = State::path_or_authority;
            ++pointer_;
          } else {
            // A non-special scheme not followed by '/' gets an opaque path, e.g. "mailto:x", and
            // the segment list is emptied.
            url_.path.clear();
            url_.opaque_path.emplace();
            state = State::opaque_path;
          }
        } else if (!has_override) {
          buffer.clear();
          state = State::no_scheme;
          // For example, in "foo/bar:" the '/' ends the scheme run without a ':'. The loop
          // increment then restarts at index 0 in no_scheme.
          pointer_ = -1;  // start over from the first character
        } else {
          return fail("invalid scheme");
        }
        break;

      case State::no_scheme:
        // With an opaque-path base, only a fragment-only reference resolves. For example, "#x"
        // against "mailto:a" gives "mailto:a#x"; anything else fails.
        if (base_ == nullptr || (base_->has_opaque_path() && c != '#')) {
          return fail("relative URL without a usable base");
        } else if (base_->has_opaque_path() && c == '#') {
          set_scheme(base_->scheme);
          url_.path = base_->path;
          url_.opaque_path = base_->opaque_path;
          url_.query = base_->query;
          url_.fragment.emplace();
          state = State::fragment;
        } else if (base_->scheme != "file") {
          state = State::relative;
          --pointer_;
        } else {
          state = State::file;
          --pointer_;
        }
        break;

      case State::special_relative_or_authority:
        // "//" starts a new authority even when the scheme matches the base; anything else
        // resolves against the base.
        if (c == '/' && at(pointer_ + 1) == '/') {
          state = State::special_authority_ignore_slashes;
          ++pointer_;
        } else {
          state = State::relative;
          --pointer_;
        }
        break;

      case State::path_or_authority:
        if (c == '/') {
          state = State::authority;
        } else {
          state = State::path;
          --pointer_;
        }
        break;

      case State::relative:
        // Except for a slash, the base's authority, path and query are copied. At end of input
        // nothing more happens, so an empty input gives the base without its fragment.
        set_scheme(base_->scheme);
        if (c == '/' || (special() && c == '\\')) {
          state = State::relative_slash;
        } else {
          url_.username = base_->username;
          url_.password = base_->password;
          url_.host = base_->host;
          url_.port = base_->port;
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == '?') {
            url_.query.emplace();
            state = State::query;
          } else if (c == '#') {
            url_.fragment.emplace();
            state = State::fragment;
          } else if (c != kEof) {
            url_.query.reset();
            // The last base segment is replaced. For example, base path [a, b] with input "c"
            // gives [a, c].
            shorten_path(url_, is_file_);
            state = State::path;
            --pointer_;
          }
        }
        break;

      case State::relative_slash:
        if (special() && (c == '/' || c == '\\')) {
          state = State::special_authority_ignore_slashes;
        } else if (c == '/') {
          state = State::authority;
        } else {
          // "/x" after a scheme-matching base keeps the base's authority, but the path starts over
          // from the new text.
          url_.username = base_->username;
          url_.password = base_->password;
          url_.host = base_->host;
          url_.port = base_->port;
          state = State::path;
          --pointer_;
        }
        break;

      case State::special_authority_slashes:
        if (c == '/' && at(pointer_ + 1) == '/') {
          state = State::special_authority_ignore_slashes;
          ++pointer_;
        } else {
          // Missing slashes are tolerated. For example, "http:example.com" reconsumes 'e' and goes
          // on as if "//" had been written.
          state = State::special_authority_ignore_slashes;
          --pointer_;
        }
        break;

      case State::special_authority_ignore_slashes:
        // Any number of extra slashes or backslashes is skipped.
        if (c != '/' && c != '\\') {
          state = State::authority;
          --pointer_;
        }
        break;

      case State::authority:
        if (c == '@') {
          // A second '@' shows the previous one belonged to the credentials, so it is carried as
          // "%40" in front of the text appended now. For example, "a@b@h" appends "a", then
          // "%40b", to the user name.
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          // Everything up to the first ':' is the user name, the rest the password.
          std::string_view credentials = buffer;
          // Once a ':' has been seen, all later credential text, colons included, goes to the
          // password.
          if (!password_token_seen) {
            const size_t colon = credentials.find(':');
            percent_encode_append(url_.username, credentials.substr(0, colon), EncodeSet::userinfo);
            if (colon != std::string_view::npos) {
              password_token_seen = true;
              credentials = credentials.substr(colon + 1);
            } else {
              credentials = {};
            }
          }
          if (password_token_seen) percent_encode_append(url_.password, credentials, EncodeSet::userinfo);
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return fail("missing host");
          pointer_ -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::host;
        } else {
          std::ptrdiff_t end = pointer_ + 1;
          while (end < n && !ends_authority_run(input_[end])) ++end;
          buffer.append(input_.data() + pointer_, static_cast<size_t>(end - pointer_));
          pointer_ = end - 1;
        }
        break;

      case State::host:
      case State::hostname:
        // A file URL's host setter is handled by file_host, which maps localhost to the empty
        // host.
        if (has_override && is_file_) {
          --pointer_;
          state = State::file_host;
        } else if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return fail("missing host");
          if (override_ == State::hostname) return fail("a host name cannot have a port");
          // The second argument is true only for non-special schemes.
          auto host = parse_host(buffer, !special());
          if (!host) return fail(host.error());
          url_.host = std::move(*host);
          buffer.clear();
          state = State::port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          --pointer_;
          if (special() && buffer.empty()) return fail("missing host");
          // A setter may not leave credentials or a port on a URL without a host.
          if (has_override && buffer.empty() && (url_.includes_credentials() || url_.port)) {
            return fail("the host cannot be emptied while there are credentials or a port");
          }
          auto host = parse_host(buffer, !special());
          if (!host) return fail(host.error());
          url_.host = std::move(*host);
          buffer.clear();
          state = State::path_start;
          if (has_override) return {};
        } else {
          // Only the first byte of each run is tested. This works because runs stop at '[' and
          // ']', so each bracket always starts a run.
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          std::ptrdiff_t end = pointer_ + 1;
          while (end < n && !ends_host_run(input_[end])) ++end;
          buffer.append(input_.data() + pointer_, static_cast<size_t>(end - pointer_));
          pointer_ = end - 1;
        }
        break;

      case State::port:
        if (is_ascii_digit(c)) {
          buffer.push_back(static_cast<char>(c));
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\') ||
                   has_override) {
          if (!buffer.empty()) {
            uint32_t port = 0;
            for (char digit : buffer) {
              port = port * 10 + static_cast<uint32_t>(digit - '0');
              // Checking after each digit keeps the value from wrapping. For example, "65536"
              // fails at its last digit, and a long digit string fails as soon as it passes 65535.
              if (port > 65535) return fail("port out of range");
            }
            if (default_port(url_.scheme) == port) {
              url_.port.reset();
            } else {
              url_.port = static_cast<uint16_t>(port);
            }
            buffer.clear();
            // Under an override any non-digit ends the port, so "8080abc" sets 8080. With no
            // digits at all the override fails.
            if (has_override) return {};
          }
          if (has_override) return fail("invalid port");
          state = State::path_start;
          --pointer_;
        } else {
          return fail("invalid port");
        }
        break;

      case State::file:
        set_scheme("file");
        // The host starts empty and is replaced by the base's host only when there is a file base.
        url_.host = Host{};
        if (c == '/' || c == '\\') {
          state = State::file_slash;
        } else if (base_ != nullptr && base_->scheme == "file") {
          url_.host = base_->host;
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == '?') {
            url_.query.emplace();
            state = State::query;
          } else if (c == '#') {
            url_.fragment.emplace();
            state = State::fragment;
          } else if (c != kEof) {
            url_.query.reset();
            if (!starts_with_windows_drive_letter(rest_from_pointer())) {
              shorten_path(url_, is_file_);
            } else {
              url_.path.clear();
            }
            state = State::path;
            --pointer_;
          }
        } else {
          state = State::path;
          --pointer_;
        }
        break;

      case State::file_slash:
        if (c == '/' || c == '\\') {
          state = State::file_host;
        } else {
          if (base_ != nullptr && base_->scheme == "file") {
            url_.host = base_->host;
            if (!starts_with_windows_drive_letter(rest_from_pointer()) && !base_->path.empty() &&
                is_normalized_windows_drive_letter(base_->path[0])) {
              url_.path.push_back(base_->path[0]);
            }
          }
          state = State::path;
          --pointer_;
        }
        break;

      case State::file_host:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer_;
          // buffer is left holding the drive letter. The path state's next '/' then pushes it as
          // the first segment, normalizing '|' to ':'.
          if (!has_override && is_windows_drive_letter(buffer)) {
            // "file://C:/x": the drive letter is the first path segment, not a host.
            state = State::path;
          } else if (buffer.empty()) {
            url_.host = Host{};
            if (has_override) return {};
            state = State::path_start;
          } else {
            auto host = parse_host(buffer, !special());
            if (!host) return fail(host.error());
            if (host->kind == Host::Kind::domain && host->text == "localhost") *host = Host{};
            url_.host = std::move(*host);
            if (has_override) return {};
            buffer.clear();
            state = State::path_start;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::path_start:
        if (special()) {
          state = State::path;
          // Special URLs consume one leading slash or backslash; the path state handles any
          // further ones.
          if (c != '/' && c != '\\') --pointer_;
        } else if (!has_override && c == '?') {
          url_.query.emplace();
          state = State::query;
        } else if (!has_override && c == '#') {
          url_.fragment.emplace();
          state = State::fragment;
        } else if (c != kEof) {
          state = State::path;
          if (c != '/') --pointer_;
        } else if (has_override && !url_.host) {
          // Setting an empty path on a URL without a host leaves a single empty segment.
          url_.path.emplace_back();
        }
        break;

      case State::path:
        if (c == kEof || c == '/' || (special() && c == '\\') || (!has_override && (c == '?' || c == '#'))) {
          const bool slash = c == '/' || (special() && c == '\\');
          if (is_double_dot_segment(buffer)) {
            shorten_path(url_, is_file_);
            // ".." or "." at the end of input still leaves a trailing empty segment. For example,
            // "/a/b/.." gives [a, ""], serialized "/a/".
            if (!slash) url_.path.emplace_back();
          } else if (is_single_dot_segment(buffer)) {
            if (!slash) url_.path.emplace_back();
          } else {
            // Only the first segment of a file URL is normalized, e.g. "C|" becomes "C:".
            if (is_file_ && url_.path.empty() && is_windows_drive_letter(buffer)) buffer[1] = ':';
            if (url_.path.capacity() == 0) url_.path.reserve(4);  // most paths have a few segments
            url_.path.push_back(std::move(buffer));
          }
          // Resets buffer after the move, whose moved-from contents are not guaranteed empty.
          buffer.clear();
          if (c == '?') {
            url_.query.emplace();
            state = State::query;
          } else if (c == '#') {
            url_.fragment.emplace();
            state = State::fragment;
          }
        } else {
          // Copy the run of ordinary characters at once.
          std::ptrdiff_t end = pointer_ + 1;
          while (end < n) {
            const char d = input_[end];
            if (d == '/' || d == '\\' || d == '?' || d == '#') break;
            ++end;
          }
          percent_encode_append(buffer, input_.substr(pointer_, end - pointer_), EncodeSet::path);
          pointer_ = end - 1;
        }
        break;

      case State::opaque_path:
        // A state override can enter here on a URL that has no opaque path.
        if (!url_.opaque_path) url_.opaque_path.emplace();
        if (c == '?' || c == '#') {
          // Spaces before the query or fragment would not survive serializing and parsing
          // again, so they are dropped.
          std::string& path = *url_.opaque_path;
          while (!path.empty() && path.back() == ' ') path.pop_back();
          if (c == '?') {
            url_.query.emplace();
            state = State::query;
          } else {
            url_.fragment.emplace();
            state = State::fragment;
          }
        } else if (c != kEof) {
          std::ptrdiff_t end = pointer_ + 1;
          while (end < n && input_[end] != '?' && input_[end] != '#') ++end;
          percent_encode_append(*url_.opaque_path, input_.substr(pointer_, end - pointer_),
                                EncodeSet::c0_control);
          pointer_ = end - 1;
        }
        break;

      case State::query: {
        if (!url_.query) url_.query.emplace();  // a state override may start here on a URL without one
        // The query runs to the fragment (or, for a state override, to the end).
        size_t end = has_override ? input_.size() : input_.find('#', static_cast<size_t>(pointer_));
        if (end == std::string_view::npos) end = input_.size();
        if (static_cast<size_t>(pointer_) < end) {
          percent_encode_append(*url_.query, input_.substr(pointer_, end - pointer_),
                                special() ? EncodeSet::special_query : EncodeSet::query);
        }
        // pointer_ lands on the '#', or on n. After the loop increment, the fragment state starts
        // just past the '#'.
        pointer_ = static_cast<std::ptrdiff_t>(end);
        if (pointer_ < n) {
          url_.fragment.emplace();
          state = State::fragment;
        }
        break;
      }

      case State::fragment:
        if (!url_.fragment) url_.fragment.emplace();
        if (c != kEof) {
          // The fragment is the rest of the input; setting pointer_ to n ends the loop.
          percent_encode_append(*url_.fragment, input_.substr(pointer_), EncodeSet::fragment);
          pointer_ = n;
        }
        break;
    }
    // Every state that jumps to n has already consumed all of the input, so the loop can stop
    // whether or not kEof was seen.
    if (pointer_ >= n) break;  // the end of input has been handled
  }
  return {};
}

// Strips what the parser ignores (outer C0 controls and spaces unless a component is being
// set; tabs and newlines anywhere) and mends invalid UTF-8. Returns a view of `input` when
// nothing needs changing, else of `storage`.
std::string_view clean_input(std::string_view input, bool strip_outer, std::string& storage) {
  // Outer C0 controls and spaces are stripped only for a full parse; component setters keep them.
  if (strip_outer) {
    while (!input.empty() && is_c0_or_space(static_cast<unsigned char>(input.front())))
      input.remove_prefix(1);
    while (!input.empty() && is_c0_or_space(static_cast<unsigned char>(input.back()))) input.remove_suffix(1);
  }
  // One pass with a table: bit 1 for tab and newlines, bit 2 for non-ASCII bytes.
  static constexpr auto kClass = [] {
    std::array<uint8_t, 256> table{};
    table['\t'] = table['\n'] = table['\r'] = 1;
    for (int c = 0x80; c < 0x100; ++c) table[c] = 2;
    return table;
  }();
  uint8_t seen = 0;
  for (char ch : input) seen |= kClass[static_cast<unsigned char>(ch)];
  // The common case of no tabs and valid (or no) non-ASCII returns the input itself, with no copy.
  if ((seen & 1) == 0 && ((seen & 2) == 0 || is_valid_utf8(input))) return input;
  // Tabs and newlines are removed before mending UTF-8. For example, "\xC3\t\xA9" becomes one
  // valid "é", rather than two U+FFFD.
  std::string without_tabs;
  without_tabs.reserve(input.size());
  for (char ch : input) {
    if (!is_tab_or_newline(static_cast<unsigned char>(ch))) without_tabs.push_back(ch);
  }
  storage.clear();
  storage.reserve(without_tabs.size());
  append_sanitized_utf8(storage, without_tabs);
  // The view points into storage, so callers keep storage alive until the parse has run.
  return storage;
}

}  // namespace

Result<Url> parse(std::string_view input, const Url* base) {
  std::string storage;
  const std::string_view cleaned = clean_input(input, true, storage);
  Url url;
  // The cleaned view may refer to storage, which lives to the end of this function.
  Status status = Parser(cleaned, base, url, std::nullopt).run();
  if (!status) return fail(status.error());
  return url;
}

Result<Url> parse(std::string_view input, std::string_view base) {
  // The base string is parsed on its own first; if it fails, the error is prefixed and the input
  // is never parsed.
  auto base_url = parse(base);
  if (!base_url) return fail("invalid base URL: " + base_url.error());
  return parse(input, &*base_url);
}

Status basic_parse(std::string_view input, Url& url, UrlParserState state_override, const Url* base) {
  std::string storage;
  const std::string_view cleaned = clean_input(input, false, storage);
  // Unlike parse(), this edits an existing URL and keeps outer spaces and controls.
  return Parser(cleaned, base, url, state_override).run();
}

}  // namespace zunri::support
