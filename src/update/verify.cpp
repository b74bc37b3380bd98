/*
 * Checks a downloaded update against its Minisign detached signature with libsodium, in a fixed
 * order. It decodes the key and the signature and requires their key ids to match. It then
 * verifies the Ed25519 signature over the bytes, or over their BLAKE2b hash, and then the global
 * signature that ties the trusted comment to that signature. The version in the trusted comment is
 * read only after both signatures pass, so only a signed version is compared with the announced
 * one. The first step that fails returns its error.
 */
#include "update/verify.h"

#include <sodium.h>

#include <optional>
#include <vector>

#include "support/semver.h"
#include "update/minisign.h"

namespace zunri::update {
namespace {

// One message serves all three signature checks, so the error text does not tell which of them
// failed.
constexpr std::string_view kVerificationFailed = "The signature verification failed";

// The value of the first TAB-separated field that begins with "version:".
std::optional<std::string_view> signed_version(std::string_view comment) {
  constexpr std::string_view kField = "version:";
  // Walks the comment one field at a time. For "timestamp:1\tversion:v2.0" the first field fails
  // the prefix test, the prefix up to and including the tab is dropped, and "v2.0" is returned.
  // The last field has no tab, so substr(0, npos) takes the rest, and if it also fails the loop
  // ends with nullopt.
  while (true) {
    size_t tab = comment.find('\t');
    std::string_view field = comment.substr(0, tab);
    if (field.substr(0, kField.size()) == kField) return field.substr(kField.size());
    if (tab == std::string_view::npos) return std::nullopt;
    comment.remove_prefix(tab + 1);
  }
}

bool same_version(std::string_view signed_text, std::string_view announced) {
  auto a = support::parse_version(signed_text);
  auto b = support::parse_version(announced);
  if (a && b) return *a == *b;  // build metadata included
  // If either text fails to parse, only identical text counts as the same version.
  return signed_text == announced;
}

}  // namespace

Status verify_package(const AvailableUpdate& update, std::string_view pubkey, std::string_view bytes) {
  auto key = decode_public_key(pubkey);
  if (!key) return fail(key.error());
  auto signature = decode_signature(update.signature);
  if (!signature) return fail(signature.error());
  if (signature->key_id != key->key_id)
    return fail("The signature was created with a different key than the one provided");

  if (signature->prehashed) {
    // In the prehashed form the signed message is the unkeyed BLAKE2b hash of the bytes, at
    // libsodium's largest output size, not the bytes themselves.
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       nullptr, 0);
    if (crypto_sign_verify_detached(signature->signature.data(), hash, sizeof hash, key->key.data()) != 0) {
      return fail(std::string(kVerificationFailed));
    }
  } else if (crypto_sign_verify_detached(signature->signature.data(),
                                         reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                         key->key.data()) != 0) {
    return fail(std::string(kVerificationFailed));
  }

  // The global signature covers the file signature followed directly by the trusted comment, with
  // no separator, so a trusted comment cannot be carried over to a different signature.
  std::vector<unsigned char> global(signature->signature.begin(), signature->signature.end());
  global.insert(global.end(), signature->trusted_comment.begin(), signature->trusted_comment.end());
  if (crypto_sign_verify_detached(signature->global_signature.data(), global.data(), global.size(),
                                  key->key.data()) != 0) {
    return fail(std::string(kVerificationFailed));
  }

  // A trusted comment with no version field means no version check, and the package passes.
  if (auto value = signed_version(signature->trusted_comment)) {
    // Only the signed value goes through strip_leading_v; the announced version is compared as
    // given.
    std::string_view version = support::strip_leading_v(*value);
    if (!same_version(version, update.version)) {
      return fail(
          "The update was signed for version " + std::string(version) +
          " but the update endpoint announced version " + update.version +
          ". The endpoint response may have been tampered with to force installing a different release.");
    }
  }
  return {};
}

}  // namespace zunri::update
