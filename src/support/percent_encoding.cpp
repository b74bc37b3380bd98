/*
 * Builds a 256-entry table at compile time with one bit per EncodeSet for each byte that set
 * escapes. Encoding copies runs of unescaped bytes whole and writes each escaped byte as uppercase
 * %XX, or as '+' for a space. Decoding reverses only well-formed %XX. The form functions join and
 * split name=value pairs on '&' and '='.
 */
#include "support/percent_encoding.h"

#include <array>
#include <cstdint>

namespace zunri::support {
namespace {

// One bit per EncodeSet, per byte: a table lookup instead of a chain of comparisons,
// because every byte of every URL goes through here.
constexpr uint8_t bit(EncodeSet set) {
  return static_cast<uint8_t>(1u << static_cast<unsigned>(set));
}

constexpr std::array<uint8_t, 256> make_table() {
  std::array<uint8_t, 256> table{};
  const uint8_t all = 0xFF;
  for (int c = 0; c < 256; ++c) {
    // These bytes get every bit, so every set escapes them and c0_control needs no further
    // entries.
    if (c < 0x20 || c > 0x7E) table[c] = all;
  }
  auto add = [&table](std::string_view chars, uint8_t bits) {
    for (char c : chars) table[static_cast<unsigned char>(c)] |= bits;
  };
  const uint8_t fragment = bit(EncodeSet::fragment);
  const uint8_t query = bit(EncodeSet::query);
  const uint8_t special_query = bit(EncodeSet::special_query);
  const uint8_t path = bit(EncodeSet::path);
  const uint8_t userinfo = bit(EncodeSet::userinfo);
  const uint8_t component = bit(EncodeSet::component);
  const uint8_t form = bit(EncodeSet::form_urlencoded);
  // The sets from `query` downwards nest, so each character enters its first set and all later ones.
  const uint8_t from_query = query | special_query | path | userinfo | component | form;
  add(" \"<>`", fragment);
  // fragment is not among these bits, so '#' stays unescaped in fragments, while the other
  // characters here already entered fragment in the previous call.
  add(" \"#<>", from_query);
  add("'", special_query);
  // '`' joins only from path down, because query and special_query leave it as is even though
  // fragment escapes it.
  add("?^`{}", path | userinfo | component | form);
  add("/:;=@[\\]|", userinfo | component | form);
  add("$%&+,", component | form);
  add("!'()~", form);
  return table;
}

constexpr std::array<uint8_t, 256> kTable = make_table();
constexpr char kHex[] = "0123456789ABCDEF";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool in_encode_set(unsigned char c, EncodeSet set) {
  return (kTable[c] & bit(set)) != 0;
}

void percent_encode_append(std::string& out, std::string_view text, EncodeSet set, bool space_as_plus) {
  const uint8_t mask = bit(set);
  size_t run_start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A byte outside the set only extends the current run, which is appended in one piece when an
    // escaped byte or the end is reached.
    if ((kTable[c] & mask) == 0) continue;
    out.append(text.data() + run_start, i - run_start);
    run_start = i + 1;
    if (space_as_plus && c == ' ') {
      out.push_back('+');
    } else {
      const char encoded[3] = {'%', kHex[c >> 4], kHex[c & 0xF]};
      out.append(encoded, 3);
    }
  }
  out.append(text.data() + run_start, text.size() - run_start);
}

std::string percent_encode(std::string_view text, EncodeSet set, bool space_as_plus) {
  std::string out;
  out.reserve(text.size());
  percent_encode_append(out, text, set, space_as_plus);
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The bound keeps both digit reads inside the text, so a '%' near the end is copied as is.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // Example: "%2f" gives 2 * 16 + 15 = 47, the byte '/'.
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string form_urlencode(const FormPairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out.push_back('&');
    percent_encode_append(out, name, EncodeSet::form_urlencoded, true);
    out.push_back('=');
    percent_encode_append(out, value, EncodeSet::form_urlencoded, true);
  }
  return out;
}

FormPairs form_urldecode(std::string_view text) {
  FormPairs pairs;
  while (!text.empty()) {
    const size_t amp = text.find('&');
    std::string_view sequence = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
    // Empty pieces, as in "a=1&&b=2" or after a trailing '&', give no pair.
    if (sequence.empty()) continue;
    const size_t eq = sequence.find('=');
    std::string name(sequence.substr(0, eq));
    // A piece with no '=' becomes a name with an empty value.
    std::string value(eq == std::string_view::npos ? std::string_view{} : sequence.substr(eq + 1));
    // '+' turns into a space before percent-decoding, so "%2B" still decodes to '+'.
    for (char& c : name)
      if (c == '+') c = ' ';
    for (char& c : value)
      if (c == '+') c = ' ';
    pairs.emplace_back(percent_decode(name), percent_decode(value));
  }
  return pairs;
}

}  // namespace zunri::support
