// Host parsing and serialization: domains, IPv4 (decimal, octal and hex parts, 1 to 4 of
// them), IPv6 and the opaque hosts of non-special URLs.

#include "support/url_host.h"

#include <optional>
#include <vector>

#include "support/percent_encoding.h"

namespace zunri::support {
namespace {

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One part of an IPv4 address: decimal, octal ("0" prefix) or hex ("0x" prefix). Values
// beyond 32 bits saturate; they fail later all the same.
std::optional<uint64_t> parse_ipv4_number(std::string_view input) {
  // An empty part, as between the two dots in "1..2", is not a number.
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  // "0x" or "0X" selects hex and a longer text starting with '0' selects octal, while "0" alone
  // stays decimal; "08" fails since 8 is not an octal digit, and "0x" alone yields 0 because no
  // digits remain.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  uint64_t value = 0;
  for (char c : input) {
    const int digit = hex_digit_value(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    value = value * radix + static_cast<unsigned>(digit);
    // Capping at 2^32 keeps the next value * radix + digit within 64 bits; a capped value is still
    // out of range for every part.
    if (value > 0xFFFFFFFFull) value = 0x100000000ull;
  }
  return value;
}

// Whether the last label (ignoring one trailing dot) is a number, which makes the whole
// host an IPv4 address (or an invalid one) rather than a domain.
bool ends_in_a_number(std::string_view input) {
  if (!input.empty() && input.back() == '.') {
    if (input.size() == 1) return false;
    input.remove_suffix(1);
  }
  const size_t dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_ascii_digit(c);
  // All-digit labels count even when they are invalid as numbers, so "a.09" is sent to parse_ipv4
  // and fails there instead of becoming a domain; other labels count only if they parse, as "0x1f"
  // does.
  if (all_digits) return true;
  return parse_ipv4_number(last).has_value();
}

Result<uint32_t> parse_ipv4(std::string_view input) {
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  uint64_t numbers[4];
  size_t count = 0;
  size_t start = 0;
  while (true) {
    const size_t dot = input.find('.', start);
    const std::string_view part =
        input.substr(start, dot == std::string_view::npos ? input.npos : dot - start);
    if (count == 4) return fail("IPv4 address has too many parts");
    const auto number = parse_ipv4_number(part);
    if (!number) return fail("invalid IPv4 address part");
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return fail("IPv4 address part out of range");
  }
  const uint64_t last = numbers[count - 1];
  // The last part fills all the bytes the other parts leave free: with 3 parts it must be below
  // 2^16, so "192.168.1" is 192<<24 | 168<<16 | 1, while a single part may use all 32 bits.
  if (last >= (1ull << (8 * (5 - count)))) return fail("IPv4 address out of range");
  uint64_t address = last;
  for (size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<uint32_t>(address);
}

Result<Host> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
      return fail("forbidden code point in host");
    }
  }
  Host host;
  // An empty input is the empty host, not an opaque one; either way its text is percent-encoded
  // with the C0 control set.
  host.kind = input.empty() ? Host::Kind::empty : Host::Kind::opaque;
  percent_encode_append(host.text, input, EncodeSet::c0_control);
  return host;
}

}  // namespace

namespace {

// Bit 1: forbidden in any host; bit 2: forbidden in a domain.
constexpr std::array<uint8_t, 256> kForbidden = [] {
  std::array<uint8_t, 256> table{};
  // The explicit length 17 keeps the leading NUL byte, which would end the literal if its length
  // were taken from the terminator; every listed character gets both bits.
  for (unsigned char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17)) table[c] = 3;
  for (int c = 0; c <= 0x1F; ++c) table[c] |= 2;
  // Domains also refuse C0 controls, '%' and 0x7F, so every forbidden host code point is forbidden
  // in a domain too.
  table['%'] |= 2;
  table[0x7F] |= 2;
  return table;
}();

}  // namespace

bool is_forbidden_host_code_point(unsigned char c) {
  return (kForbidden[c] & 1) != 0;
}

bool is_forbidden_domain_code_point(unsigned char c) {
  return (kForbidden[c] & 2) != 0;
}

Result<std::array<uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<uint16_t, 8> address{};
  size_t piece_index = 0;
  std::optional<size_t> compress;
  size_t pointer = 0;
  const size_t n = input.size();
  auto at = [&](size_t i) -> char { return i < n ? input[i] : '\0'; };
  const auto bad = fail("invalid IPv6 address");

  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':') return bad;
    pointer += 2;
    // compress records the piece index where the zero run starts; after the loop, the pieces that
    // follow it are moved to the end.
    compress = ++piece_index;
  }
  while (pointer < n) {
    if (piece_index == 8) return bad;
    if (input[pointer] == ':') {
      if (compress) return bad;
      ++pointer;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    size_t length = 0;
    while (length < 4 && pointer < n && hex_digit_value(input[pointer]) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_digit_value(input[pointer]));
      ++pointer;
      ++length;
    }
    if (at(pointer) == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return bad;
      // Rewinds over the digits just read so they are read again as the first decimal IPv4 number.
      pointer -= length;
      // The IPv4 part needs two pieces, so it must start at piece 6 at the latest.
      if (piece_index > 6) return bad;
      int numbers_seen = 0;
      while (pointer < n) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (input[pointer] == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return bad;
          }
        }
        if (!is_ascii_digit(at(pointer))) return bad;
        while (is_ascii_digit(at(pointer))) {
          const unsigned number = static_cast<unsigned>(input[pointer] - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return bad;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return bad;
          ++pointer;
        }
        address[piece_index] = static_cast<uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return bad;
      break;
    }
    if (at(pointer) == ':') {
      ++pointer;
      if (pointer >= n) return bad;
    } else if (pointer < n) {
      return bad;
    }
    address[piece_index] = static_cast<uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // Example "1::2": the pieces become [1,0,2,...] with compress 2 and piece_index 3; one swap
    // moves the 2 from index 2 to index 7, giving 1:0:0:0:0:0:0:2.
    size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return bad;
  }
  return address;
}

std::string serialize_ipv6(const std::array<uint16_t, 8>& pieces) {
  // The first longest run of two or more zero pieces is written as "::".
  size_t best_start = 8, best_length = 1;
  for (size_t i = 0; i < 8;) {
    if (pieces[i] != 0) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(39);
  bool ignore0 = false;
  for (size_t i = 0; i < 8; ++i) {
    if (ignore0 && pieces[i] == 0) continue;
    ignore0 = false;
    if (i == best_start) {
      // The piece before has already written its ':', so a run starting after index 0 needs just
      // one more; ignore0 then skips the rest of the run.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    const unsigned piece = pieces[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xF;
      // Leading zero digits are dropped; shift 0 always writes one digit, so a zero piece prints
      // as "0".
      if (digit != 0 || started || shift == 0) {
        out.push_back(kHex[digit]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  return out;
}

std::string serialize_ipv4(uint32_t address) {
  std::string out;
  out.reserve(15);
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
  return out;
}

Result<Host> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return fail("unclosed IPv6 address");
    auto pieces = parse_ipv6(input.substr(1, input.size() - 2));
    if (!pieces) return fail(pieces.error());
    Host host;
    host.kind = Host::Kind::ipv6;
    host.ipv6 = *pieces;
    host.text = "[" + serialize_ipv6(host.ipv6) + "]";
    return host;
  }
  // Brackets are tested first, so non-special URLs get IPv6 parsing too; an empty opaque host is
  // allowed, while an empty special host is not.
  if (is_opaque) return parse_opaque_host(input);
  if (input.empty()) return fail("empty host");

  // Percent-decoding runs only when a '%' is present, and always before ToASCII.
  Result<std::string> ascii = input.find('%') == std::string_view::npos
                                  ? domain_to_ascii(input, false)
                                  : domain_to_ascii(percent_decode(input), false);
  if (!ascii) return fail(ascii.error());
  for (char c : *ascii) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
      return fail("forbidden code point in domain");
    }
  }
  Host host;
  // A host ending in a number must be a valid IPv4 address; "0x7f.1" becomes 127.0.0.1.
  if (ends_in_a_number(*ascii)) {
    auto address = parse_ipv4(*ascii);
    if (!address) return fail(address.error());
    host.kind = Host::Kind::ipv4;
    host.ipv4 = *address;
    host.text = serialize_ipv4(host.ipv4);
    return host;
  }
  host.kind = Host::Kind::domain;
  host.text = std::move(*ascii);
  return host;
}

}  // namespace zunri::support
