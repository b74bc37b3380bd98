#pragma once
// The invoke key: a secret every page call must carry, so that only documents given the
// shell's transport script can call commands. Made once per process, never printed.

#include <string>

#include "platform/platform.h"
#include "support/result.h"

namespace zunri::bridge {

// 16 bytes from the OS random source, Z85-encoded: 20 characters.
Result<std::string> make_invoke_key(const platform::Platform& platform);

// Compares without stopping at the first difference, so timing says nothing about the key.
bool same_key(std::string_view expected, std::string_view given);

}  // namespace zunri::bridge
