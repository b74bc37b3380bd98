#include "platform/fail_fast.h"

#include <cstdlib>

namespace zunri::platform {

void terminate_fail_fast() {
#if defined(_WIN32)
  // The fail-fast trap: interrupt 0x29 with the reason in RCX ends the process at once with
  // STATUS_STACK_BUFFER_OVERRUN, past every exception handler (what the compiler intrinsic
  // emits; mingw-w64 does not provide the intrinsic itself).
  constexpr unsigned long kFastFailFatalAppExit = 7;
  __asm__ volatile("int $0x29" : : "c"(kFastFailFatalAppExit) : "memory");
  __builtin_unreachable();
#else
  std::abort();
#endif
}

}  // namespace zunri::platform
