#pragma once
// Proves that the maker signed exactly the downloaded bytes, for the announced version.
// Works on memory only: nothing is written anywhere.

#include <string_view>

#include "support/result.h"
#include "update/release_choice.h"

namespace zunri::update {

// Checks `bytes` against the update's signature with the public key `pubkey` (base64 of a
// Minisign public-key file): the key id, the Ed25519 signature (over the bytes, or over
// their BLAKE2b-512 hash for the prehashed form), the global signature over the trusted
// comment, and the version the trusted comment names, if it names one.
Status verify_package(const AvailableUpdate& update, std::string_view pubkey, std::string_view bytes);

}  // namespace zunri::update
