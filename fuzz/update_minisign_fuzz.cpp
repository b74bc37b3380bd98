// Key and signature decoding: the first byte picks which text the rest is; both are tried
// raw and as base64 of the input (so the decoder's inner lines are reached), and a decoded
// signature is checked against a fixed key without crashing.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "update/minisign.h"
#include "update/verify.h"

namespace {

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// A real public key text (a throwaway key, no secret kept anywhere).
constexpr const char* kKeyFile =
    "untrusted comment: minisign public key 1A2B3C4D5E6F7A8B\n"
    "RWTB17PQelgDRA+JWQp89EP2yToAIpEKr8p3unJMTvnbc7NT1/+6B7MA\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (sodium_init() < 0) return 0;
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string encoded = base64(rest);
  if (data[0] & 1) {
    (void)zunri::update::decode_public_key(rest);
    (void)zunri::update::decode_public_key(encoded);
  } else {
    (void)zunri::update::decode_signature(rest);
    auto signature = zunri::update::decode_signature(encoded);
    if (signature) {
      zunri::update::AvailableUpdate update;
      update.version = "0.2.0";
      update.signature = encoded;
      (void)zunri::update::verify_package(update, base64(kKeyFile), "package bytes");
    }
  }
  return 0;
}
