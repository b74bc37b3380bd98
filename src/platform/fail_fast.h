#pragma once
// Ending the process at once with the platform's fail-fast status: no unwinding, no clean-up,
// no exit handlers. Windows: the fail-fast trap (status 0xC0000409). Elsewhere: abort().

namespace zunri::platform {

[[noreturn]] void terminate_fail_fast();

}  // namespace zunri::platform
