#pragma once
// The Windows web view host's rules that need no Windows: the one document-start script it
// places, how the engine's navigation errors read as the shell's failure kinds, the header
// texts it reads and writes, and the texts it shows when the web view cannot be made.
// Portable, so they are tested everywhere.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace zunri::platform::webview2 {

// The engine runs a document-created script in every frame and does not keep the order of
// several scripts: the host places one script that holds all of them, in order, and runs them
// in the top-level document only.
std::string top_frame_script(const std::vector<std::string>& scripts);

// The engine's navigation error statuses (COREWEBVIEW2_WEB_ERROR_STATUS), by value.
enum class WebErrorStatus : int32_t {
  Unknown = 0,
  CertificateCommonNameIsIncorrect = 1,
  CertificateExpired = 2,
  ClientCertificateContainsErrors = 3,
  CertificateRevoked = 4,
  CertificateIsInvalid = 5,
  ServerUnreachable = 6,
  Timeout = 7,
  ErrorHttpInvalidServerResponse = 8,
  ConnectionAborted = 9,
  ConnectionReset = 10,
  Disconnected = 11,
  CannotConnect = 12,
  HostNameNotResolved = 13,
  OperationCanceled = 14,
  RedirectFailed = 15,
  UnexpectedError = 16,
  ValidAuthenticationCredentialsRequired = 17,
  ValidProxyAuthenticationRequired = 18,
};
LoadFailureKind failure_kind(int32_t web_error_status);
// A short English text for the status, for standard error and the page-load event.
std::string web_error_text(int32_t web_error_status);

// Request headers as the engine lists them ("Name: value" lines, either line ending), names
// lower-cased; the first of a repeated name wins, as the engine's own lookup answers.
std::map<std::string, std::string> parse_header_lines(std::string_view text);
// Response headers as the engine takes them: one "Name: value" per line. Names or values
// carrying a line break are left out (they would add headers of their own).
std::string header_lines(const std::map<std::string, std::string>& headers);
// The reason phrase for a status code (the engine wants one that is not empty).
std::string reason_phrase(int status);

// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND): what the loader answers when no runtime is
// installed.
inline constexpr uint32_t kRuntimeMissing = 0x80070002u;
inline constexpr char kRuntimeDownloadPage[] = "https://developer.microsoft.com/microsoft-edge/webview2/";
// What the user reads when the web view cannot be made: the runtime is missing (and where to
// get it), or `step` failed with `hresult`, named in hexadecimal.
std::string runtime_missing_message();
std::string creation_failure_message(std::string_view step, uint32_t hresult);
std::string hresult_text(uint32_t hresult);  // "0x80070002"

}  // namespace zunri::platform::webview2
