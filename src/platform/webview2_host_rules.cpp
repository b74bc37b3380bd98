/*
 * Turns the web view host's engine values into plain strings and kinds. It joins the document
 * scripts into one top-frame block and maps numeric navigation error statuses to failure kinds and
 * short texts. It parses and writes header lines, names HTTP reason phrases and HRESULTs, and
 * builds the texts shown when the web view cannot be created. Each function depends only on its
 * arguments and keeps no state, so they can be called in any order.
 */
#include "platform/webview2_host_rules.h"

#include <cctype>
#include <cstdio>

namespace zunri::platform::webview2 {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps bytes above 0x7F from reaching tolower as negative values,
  // which it does not accept.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Only spaces and tabs are trimmed. A carriage return at the end of a header line is removed by
// the caller before this runs.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool has_line_break(std::string_view text) {
  // Either CR or LF counts, since each would end a header line on its own.
  return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

std::string top_frame_script(const std::vector<std::string>& scripts) {
  // A block, not a function: the scripts keep their own scoping of `var` and functions, and
  // their block-scoped names stay out of the page's reach as before. Each part ends on a line
  // of its own, so a trailing line comment cannot swallow the next one.
  std::string out = "if (window === window.top) {\n";
  // With no scripts the result is the empty block "if (window === window.top) {\n}\n".
  for (const auto& script : scripts) {
    out += script;
    out += "\n;\n";
  }
  out += "}\n";
  return out;
}

// A status that is not listed falls to Other, including Unknown, ClientCertificateContainsErrors,
// RedirectFailed and values outside the enum.
LoadFailureKind failure_kind(int32_t web_error_status) {
  switch (static_cast<WebErrorStatus>(web_error_status)) {
    case WebErrorStatus::CertificateCommonNameIsIncorrect:
    case WebErrorStatus::CertificateExpired:
    case WebErrorStatus::CertificateRevoked:
    case WebErrorStatus::CertificateIsInvalid:
      return LoadFailureKind::Certificate;
    case WebErrorStatus::ServerUnreachable:
    case WebErrorStatus::Timeout:
    case WebErrorStatus::ConnectionAborted:
    case WebErrorStatus::ConnectionReset:
    case WebErrorStatus::Disconnected:
    case WebErrorStatus::CannotConnect:
    case WebErrorStatus::HostNameNotResolved:
      return LoadFailureKind::Network;
    case WebErrorStatus::OperationCanceled:
      return LoadFailureKind::Cancelled;
    default:
      return LoadFailureKind::Other;
  }
}

// A value with no case of its own, Unknown among them, names the raw number: 0 gives "unknown
// error 0" and 42 gives "unknown error 42".
std::string web_error_text(int32_t web_error_status) {
  switch (static_cast<WebErrorStatus>(web_error_status)) {
    case WebErrorStatus::CertificateCommonNameIsIncorrect:
      return "the certificate names another host";
    case WebErrorStatus::CertificateExpired:
      return "the certificate has expired";
    case WebErrorStatus::ClientCertificateContainsErrors:
      return "the client certificate has errors";
    case WebErrorStatus::CertificateRevoked:
      return "the certificate was revoked";
    case WebErrorStatus::CertificateIsInvalid:
      return "the certificate is not valid";
    case WebErrorStatus::ServerUnreachable:
      return "the server cannot be reached";
    case WebErrorStatus::Timeout:
      return "the connection timed out";
    case WebErrorStatus::ErrorHttpInvalidServerResponse:
      return "the server's answer is not valid";
    case WebErrorStatus::ConnectionAborted:
      return "the connection was aborted";
    case WebErrorStatus::ConnectionReset:
      return "the connection was reset";
    case WebErrorStatus::Disconnected:
      return "the network is disconnected";
    case WebErrorStatus::CannotConnect:
      return "cannot connect";
    case WebErrorStatus::HostNameNotResolved:
      return "the host name was not resolved";
    case WebErrorStatus::OperationCanceled:
      return "the load was cancelled";
    case WebErrorStatus::RedirectFailed:
      return "a redirect failed";
    case WebErrorStatus::UnexpectedError:
      return "an unexpected error";
    case WebErrorStatus::ValidAuthenticationCredentialsRequired:
      return "the server asks for credentials";
    case WebErrorStatus::ValidProxyAuthenticationRequired:
      return "the proxy asks for credentials";
    default:
      return "unknown error " + std::to_string(web_error_status);
  }
}

std::map<std::string, std::string> parse_header_lines(std::string_view text) {
  std::map<std::string, std::string> headers;
  while (!text.empty()) {
    // Lines are split on LF only, and a trailing CR is stripped next, so CRLF and LF text give the
    // same map.
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // For a last line with no LF, end is npos, so the line takes the rest of the text and the loop
    // stops.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t colon = line.find(':');
    // A line with no colon, or one that starts with a colon, names no header and is skipped.
    if (colon == std::string_view::npos || colon == 0) continue;
    // The split is at the first colon, so "Host: x:8080" keeps "x:8080" as the value. emplace
    // leaves an existing key alone, so "A: 1\na: 2" keeps a = "1".
    headers.emplace(lower(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  }
  return headers;
}

std::string header_lines(const std::map<std::string, std::string>& headers) {
  std::string out;
  for (const auto& [name, value] : headers) {
    // A name containing a colon would be cut at that colon when read back, so it is dropped along
    // with names or values that hold a line break.
    if (name.empty() || has_line_break(name) || has_line_break(value) || name.find(':') != std::string::npos)
      continue;
    // Separators go only between lines, so the text has no trailing newline. Names come out in the
    // map's sorted order.
    if (!out.empty()) out += '\n';
    out += name;
    out += ": ";
    out += value;
  }
  return out;
}

std::string reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 409:
      return "Conflict";
    case 500:
      return "Internal Server Error";
    default:
      // Unlisted codes get a phrase by range: 201 gives "OK", 503 gives "Server Error", and 302 or
      // 418 give "Error".
      return status >= 200 && status < 300 ? "OK" : status >= 500 ? "Server Error" : "Error";
  }
}

std::string hresult_text(uint32_t hresult) {
  char text[16];
  // %08X pads to eight upper-case hex digits, so 5 gives "0x00000005". The ten characters and the
  // terminator fit in the 16-byte buffer.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hresult));
  return text;
}

std::string runtime_missing_message() {
  return std::string(
             "Zunri needs the Microsoft Edge WebView2 Runtime to show its windows, and it is not "
             "installed on this computer.\n\nInstall the Evergreen WebView2 Runtime from Microsoft's "
             "download page, ") +
         kRuntimeDownloadPage + ", then start Zunri again.";
}

// The step text is inserted as given, between the fixed lead-in and the hexadecimal HRESULT in
// parentheses.
std::string creation_failure_message(std::string_view step, uint32_t hresult) {
  return "Zunri cannot show its windows: " + std::string(step) + " failed (HRESULT " + hresult_text(hresult) +
         ").";
}

}  // namespace zunri::platform::webview2
