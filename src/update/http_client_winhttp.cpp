// The update client's HTTPS GET on WinHTTP. Windows validates the server's certificate and
// host name. Redirects are followed here rather than by WinHTTP, so that every hop is
// checked the same way and none leaves https.
//
// Test builds may name one extra CA certificate. Windows does not know it, so a handshake
// with a server it signed fails as an unknown authority; the request is then made once more
// with only that one check relaxed, and before anything is read the pinned CA must accept the
// server's certificate by the rule the web views use too (platform/win32/pinned_certificate.h):
// the chain ends at exactly that certificate and passes the TLS policy for the host.

// clang-format off
#include <windows.h>  // first: the other two build on it
#include <wincrypt.h>
#include <winhttp.h>
// clang-format on

#include <memory>
#include <new>
#include <optional>

#include "platform/win32/pinned_certificate.h"
#include "support/url.h"
#include "support/windows_text.h"
#include "update/http_client.h"

namespace zunri::update {
namespace {

using platform::win32::PinnedCa;
using support::narrow;
using support::widen;
using support::windows_error_text;

constexpr int kMaxRedirects = 10;

struct InternetDeleter {
  void operator()(HINTERNET handle) const { ::WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetDeleter>;

std::string last_error(std::string_view what) {
  return std::string(what) + ": " + windows_error_text(::GetLastError());
}

// After a handshake in which only the unknown-authority check was relaxed: the server's
// certificate must be one the pinned CA accepts for `host`.
Status check_pinned_chain(HINTERNET request, const PinnedCa& pinned, const std::wstring& host) {
  const CERT_CONTEXT* raw_server = nullptr;
  DWORD size = sizeof raw_server;
  if (!::WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &raw_server, &size) || !raw_server) {
    return fail(last_error("the server certificate could not be read"));
  }
  platform::win32::Certificate server(raw_server);
  // The server's own intermediates come with its certificate.
  return pinned.accepts(server.get(), server->hCertStore, narrow(host));
}

struct Target {
  bool secure = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path_and_query;
};

Result<Target> target_of(const support::Url& url) {
  if (url.scheme != "https" && url.scheme != "http") return fail("unsupported scheme " + url.scheme);
  if (!url.host) return fail("no host in " + url.href());
  Target target;
  target.secure = url.scheme == "https";
  std::string host = url.hostname();
  if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  target.host = widen(host);
  target.port = url.port ? *url.port : *support::default_port(url.scheme);
  target.path_and_query = widen(url.pathname() + url.search());
  return target;
}

struct Exchange {
  Internet connection;
  Internet request;
};

// Opens, sends and receives one request; the response's headers are in, its body not yet.
Result<Exchange> exchange(HINTERNET session, const Target& target, const std::wstring& headers,
                          const PinnedCa* pinned, const std::string& url) {
  for (bool relaxed : {false, true}) {
    Exchange ex;
    ex.connection.reset(::WinHttpConnect(session, target.host.c_str(), target.port, 0));
    if (!ex.connection) return fail(last_error("request to " + url + " failed"));
    ex.request.reset(::WinHttpOpenRequest(ex.connection.get(), L"GET", target.path_and_query.c_str(), nullptr,
                                          WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                          target.secure ? WINHTTP_FLAG_SECURE : 0));
    if (!ex.request) return fail(last_error("request to " + url + " failed"));
    DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
    DWORD relax = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    if (!::WinHttpSetOption(ex.request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects,
                            sizeof no_redirects) ||
        (relaxed &&
         !::WinHttpSetOption(ex.request.get(), WINHTTP_OPTION_SECURITY_FLAGS, &relax, sizeof relax)) ||
        !::WinHttpAddRequestHeaders(ex.request.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                                    WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
      return fail(last_error("the HTTP client could not be set up"));
    }
    if (!::WinHttpSendRequest(ex.request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                              0, 0)) {
      const DWORD error = ::GetLastError();
      // Windows reports an unknown authority as a secure failure or a channel error; only
      // then, and only with a pinned CA, is a second handshake worth making.
      const bool tls_refused =
          error == ERROR_WINHTTP_SECURE_FAILURE || error == ERROR_WINHTTP_SECURE_CHANNEL_ERROR;
      if (tls_refused && target.secure && pinned && !relaxed) continue;
      return fail("request to " + url + " failed: " + windows_error_text(error));
    }
    if (relaxed) {
      auto checked = check_pinned_chain(ex.request.get(), *pinned, target.host);
      if (!checked) return fail("request to " + url + " failed: " + checked.error());
    }
    if (!::WinHttpReceiveResponse(ex.request.get(), nullptr)) {
      return fail(last_error("request to " + url + " failed"));
    }
    return ex;
  }
  return fail("request to " + url + " failed");
}

Result<std::wstring> query_header(HINTERNET request, DWORD which) {
  DWORD size = 0;
  ::WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                        WINHTTP_NO_HEADER_INDEX);
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return fail("no such header");
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!::WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
    return fail("no such header");
  }
  value.resize(size / sizeof(wchar_t));
  return value;
}

Status read_body(HINTERNET request, std::string& body) {
  DWORD length = 0;
  DWORD size = sizeof length;
  // With a length announced, the buffer is made that size once, so a large package is not
  // copied while it grows (the copy would double the peak memory).
  if (::WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &length, &size, WINHTTP_NO_HEADER_INDEX) &&
      length > 0 && length <= (DWORD{1} << 31)) {
    try {
      body.reserve(length);
    } catch (const std::bad_alloc&) {
      return fail("out of memory");
    }
  }
  char buffer[64 * 1024];
  while (true) {
    DWORD read = 0;
    if (!::WinHttpReadData(request, buffer, sizeof buffer, &read)) return fail(last_error("reading failed"));
    if (read == 0) return {};
    try {
      body.append(buffer, read);
    } catch (const std::bad_alloc&) {
      return fail("out of memory");
    }
  }
}

bool is_redirect(DWORD status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

Result<HttpResponse> http_get(const std::string& url, std::string_view accept,
                              const std::vector<std::pair<std::string, std::string>>& headers,
                              const HttpOptions& options) {
  std::optional<PinnedCa> pinned;
  if (!options.extra_ca_file.empty()) {
    auto loaded = PinnedCa::read(options.extra_ca_file);
    if (!loaded) return fail(loaded.error());
    pinned.emplace(std::move(*loaded));
  }

  std::wstring header_text;
  for (const auto& [name, value] : headers) header_text += widen(name + ": " + value + "\r\n");
  if (!has_header(headers, "accept")) header_text += widen("Accept: " + std::string(accept) + "\r\n");

  Internet session(::WinHttpOpen(widen(options.user_agent).c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                 WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return fail(last_error("the HTTP client could not be set up"));
  // Connecting is bounded by the connect time; a transfer that stalls (no byte for the
  // low-speed period) is aborted.
  const int stall_ms = static_cast<int>(options.low_speed_seconds * 1000);
  if (!::WinHttpSetTimeouts(session.get(), 0, static_cast<int>(options.connect_timeout_ms), stall_ms,
                            stall_ms)) {
    return fail(last_error("the HTTP client could not be set up"));
  }

  auto current = support::parse(url);
  if (!current) return fail("request to " + url + " failed: not a valid URL");
  std::string current_text = url;
  for (int hop = 0;; ++hop) {
    // A redirect never leaves https.
    if (hop > 0 && current->scheme != "https") {
      return fail("request to " + url + " failed: redirected off https to " + current_text);
    }
    auto target = target_of(*current);
    if (!target) return fail("request to " + url + " failed: " + target.error());
    auto ex = exchange(session.get(), *target, header_text, pinned ? &*pinned : nullptr, current_text);
    if (!ex) return fail(ex.error());

    DWORD status = 0;
    DWORD size = sizeof status;
    if (!::WinHttpQueryHeaders(ex->request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
      return fail(last_error("request to " + url + " failed"));
    }
    if (is_redirect(status)) {
      auto location = query_header(ex->request.get(), WINHTTP_QUERY_LOCATION);
      if (location) {
        if (hop >= kMaxRedirects) return fail("request to " + url + " failed: too many redirects");
        auto next = support::parse(narrow(*location), &*current);
        if (!next) return fail("request to " + url + " failed: bad redirect address");
        current_text = next->href();
        current = std::move(next);
        continue;
      }
    }
    HttpResponse response;
    response.status = static_cast<long>(status);
    auto read = read_body(ex->request.get(), response.body);
    if (!read) return fail("request to " + url + " failed: " + read.error());
    return response;
  }
}

}  // namespace zunri::update
