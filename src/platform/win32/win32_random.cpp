// Random bytes from the system's generator: ProcessPrng (bcryptprimitives.dll), or
// BCryptGenRandom where that is missing (older systems, wine).

// clang-format off
#include <windows.h>  // first: the others build on it
#include <bcrypt.h>
// clang-format on

#include "platform/win32/win32_backend.h"

namespace zunri::platform::win32 {
namespace {

using ProcessPrngFunction = BOOL(WINAPI*)(PBYTE, SIZE_T);

ProcessPrngFunction process_prng() {
  static const ProcessPrngFunction function = []() -> ProcessPrngFunction {
    HMODULE module = LoadLibraryExW(L"bcryptprimitives.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return nullptr;
    return reinterpret_cast<ProcessPrngFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "ProcessPrng")));
  }();
  return function;
}

}  // namespace

Status Win32Platform::random_bytes(std::span<uint8_t> out) const {
  if (out.empty()) return {};
  if (ProcessPrngFunction prng = process_prng()) {
    // Documented never to fail; it returns TRUE always.
    prng(out.data(), out.size());
    return {};
  }
  size_t filled = 0;
  while (filled < out.size()) {
    const ULONG chunk = static_cast<ULONG>(std::min<size_t>(out.size() - filled, 1u << 30));
    const NTSTATUS status =
        BCryptGenRandom(nullptr, out.data() + filled, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) return fail("the random source failed");
    filled += chunk;
  }
  return {};
}

}  // namespace zunri::platform::win32
