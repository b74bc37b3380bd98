/*
 * Decodes Minisign public keys and signatures, each given as base64 of the whole key or signature
 * file. decode_base64 wraps libsodium's decoder for the original base64 variant. decode_text also
 * requires the decoded file to be valid UTF-8, and lines_of splits off at most four lines. A key
 * takes line two as 42 bytes: the algorithm, an 8-byte key id and a 32-byte key. A signature takes
 * line two as 74 bytes, line three as the trusted comment and line four as a 64-byte global
 * signature.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace zunri::update {
namespace {

constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// Only lead bytes C2 to F4 are accepted, which rules out overlong two-byte forms. Continuation
// bytes must have the form 10xxxxxx. Overlong three- and four-byte forms, surrogates and code
// points above U+10FFFF are rejected.
bool is_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    // The lead byte and all its continuation bytes must fit in the text. For example, a two-byte
    // lead at i = 4 in a five-byte text gives 4 + 1 >= 5 and fails.
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (extra == 3 && (code < 0x10000 || code > 0x10FFFF))) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

// The text's lines: LF or CRLF endings. Only the first four matter.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  // An empty text gives no lines, and a last line without a newline is still kept. Text after the
  // fourth line ending is never split.
  while (!text.empty() && lines.size() < 4) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A base64 line that must decode to exactly `size` bytes.
std::optional<std::string> decode_line(std::string_view line, size_t size) {
  auto bytes = decode_base64(line);
  if (!bytes || bytes->size() != size) return std::nullopt;
  return std::move(*bytes);
}

Result<std::string> decode_text(std::string_view text, std::string_view what) {
  auto bytes = decode_base64(text);
  if (!bytes) return fail("the " + std::string(what) + " is not valid base64");
  if (!is_utf8(*bytes)) return fail("the " + std::string(what) + " does not decode to text");
  return std::move(*bytes);
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  if (sodium_init() < 0) return fail("the cryptography library could not be initialized");
  // Every four base64 characters decode to at most three bytes; the extra three cover a final
  // partial group.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return fail("invalid base64");
  }
  out.resize(length);
  return out;
}

Result<MinisignPublicKey> decode_public_key(std::string_view text) {
  auto file = decode_text(text, "public key");
  if (!file) return fail(file.error());
  auto lines = lines_of(*file);
  if (lines.size() < 2) return fail(std::string(kInvalidEncoding));
  auto bytes = decode_line(lines[1], 42);
  if (!bytes) return fail(std::string(kInvalidEncoding));
  // The first two decoded bytes name the algorithm: 'E' followed by 'd' or 'D'. Anything else is
  // reported as unsupported.
  if ((*bytes)[0] != 'E' || ((*bytes)[1] != 'd' && (*bytes)[1] != 'D'))
    return fail(std::string(kUnsupportedAlgorithm));
  MinisignPublicKey key;
  // Bytes 2 to 9 are the key id and bytes 10 to 41 are the key, so 2 + 8 + 32 = 42.
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

Result<MinisignSignature> decode_signature(std::string_view text) {
  auto file = decode_text(text, "signature");
  if (!file) return fail(file.error());
  auto lines = lines_of(*file);
  if (lines.size() < 4) return fail(std::string(kInvalidEncoding));
  auto bytes = decode_line(lines[1], 74);
  if (!bytes) return fail(std::string(kInvalidEncoding));
  // Line three must begin with the trusted-comment prefix; the rest of the line is kept as the
  // comment.
  if (lines[2].size() < kTrustedPrefix.size() ||
      lines[2].substr(0, kTrustedPrefix.size()) != kTrustedPrefix) {
    return fail(std::string(kInvalidEncoding));
  }
  // The fourth line is decoded before the algorithm check, so a bad fourth line is reported as an
  // encoding error even when the algorithm is unsupported.
  auto global = decode_line(lines[3], 64);
  if (!global) return fail(std::string(kInvalidEncoding));
  if ((*bytes)[0] != 'E' || ((*bytes)[1] != 'd' && (*bytes)[1] != 'D'))
    return fail(std::string(kUnsupportedAlgorithm));

  MinisignSignature signature;
  // 'D' as the second byte marks a prehashed signature.
  signature.prehashed = (*bytes)[1] == 'D';
  std::copy_n(bytes->begin() + 2, 8, signature.key_id.begin());
  // The 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature.
  std::copy_n(bytes->begin() + 10, 64, signature.signature.begin());
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  std::copy_n(global->begin(), 64, signature.global_signature.begin());
  return signature;
}

}  // namespace zunri::update
