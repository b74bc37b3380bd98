/*
 * Turns the value a failed ShellExecuteW start returned into a sentence: codes 2, 3, 5, 8 and 11
 * are passed to the system's error text, some others get fixed wording.
 */
#include "platform/win32/shell_execute_error.h"

#include "support/windows_text.h"

namespace zunri::platform::win32 {

std::string shell_execute_error_text(long long code) {
  switch (code) {
    case 0:
      return "the system is out of memory or resources";
    case 2:   // file not found
    case 3:   // path not found
    case 5:   // access denied
    case 8:   // not enough memory
    case 11:  // bad format
      return support::windows_error_text(static_cast<unsigned long>(code));
    case 26:
      return "a sharing violation occurred";
    case 27:
    case 31:
      return "no application is associated with the installer";
    case 28:
    case 29:
    case 30:
      return "the DDE transaction failed";
    case 32:
      return "the specified DLL was not found";
    // Any value not listed, including ones above 32, falls back to the bare number.
    default:
      return "ShellExecuteW failed with code " + std::to_string(code);
  }
}

}  // namespace zunri::platform::win32
