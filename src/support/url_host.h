#pragma once
// Hosts of URLs: parsing (domains through UTS #46 to ASCII, IPv4 in all its numeric forms,
// IPv6, opaque hosts of non-special URLs) and serialization.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.h"

namespace zunri::support {

struct Host {
  enum class Kind { domain, ipv4, ipv6, opaque, empty };
  Kind kind = Kind::empty;
  // The serialized host: "example.com", "192.168.0.1", "[::1]", an opaque host as written
  // (percent-encoded), or "" for the empty host.
  std::string text;
  uint32_t ipv4 = 0;               // kind == ipv4
  std::array<uint16_t, 8> ipv6{};  // kind == ipv6, pieces in order

  bool operator==(const Host& other) const { return kind == other.kind && text == other.text; }
};

// Parses a host as found in a URL (percent-encoded, UTF-8). `is_opaque` is true for
// non-special URLs: the host is then kept as written (percent-encoding C0 controls and
// non-ASCII) unless it is an IPv6 address in brackets.
Result<Host> parse_host(std::string_view input, bool is_opaque);

// IPv6 text without the brackets ("::1", "1:2::3.4.5.6") -> eight pieces.
Result<std::array<uint16_t, 8>> parse_ipv6(std::string_view input);
// Eight pieces -> the shortest text (longest run of two or more zero pieces as "::"), no brackets.
std::string serialize_ipv6(const std::array<uint16_t, 8>& pieces);
std::string serialize_ipv4(uint32_t address);

// UTS #46 ToASCII with the flags URLs use (CheckHyphens off, CheckBidi on, CheckJoiners on,
// UseSTD3ASCIIRules off, Transitional off, VerifyDnsLength = `be_strict`), through ICU.
// Fails on any processing error and on an empty result.
Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);

// Host code points that no host may contain, and those that no domain may contain.
bool is_forbidden_host_code_point(unsigned char c);
bool is_forbidden_domain_code_point(unsigned char c);

}  // namespace zunri::support
