#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <new>

#include "update/http_client.h"

namespace zunri::update {
namespace {

void global_init_once() {
  // curl_global_init is not thread-safe; the update thread is the only user, but tests
  // start several, so do it once.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Download {
  CURL* curl = nullptr;
  std::string body;
  bool reserved = false;
};

// Collects the body in memory. With a length announced, the buffer is made that size once,
// so a large package is not copied while it grows (the copy would double the peak memory).
size_t append_body(char* data, size_t size, size_t count, void* user) {
  auto* download = static_cast<Download*>(user);
  try {
    if (!download->reserved) {
      download->reserved = true;
      curl_off_t length = -1;
      constexpr curl_off_t kLargestReservation = curl_off_t{1} << 31;
      if (curl_easy_getinfo(download->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
          length > 0 && length <= kLargestReservation) {
        download->body.reserve(static_cast<size_t>(length));
      }
    }
    download->body.append(data, size * count);
  } catch (const std::bad_alloc&) {
    return 0;  // aborts the transfer: out of memory is a transport failure here
  }
  return size * count;
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

Result<HttpResponse> http_get(const std::string& url, std::string_view accept,
                              const std::vector<std::pair<std::string, std::string>>& headers,
                              const HttpOptions& options) {
  global_init_once();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return fail("the HTTP client could not be set up");

  std::unique_ptr<curl_slist, SlistDeleter> header_list;
  auto add_header = [&](const std::string& line) {
    curl_slist* grown = curl_slist_append(header_list.get(), line.c_str());
    if (grown) {
      (void)header_list.release();
      header_list.reset(grown);
    }
    return grown != nullptr;
  };
  for (const auto& [name, value] : headers) {
    if (!add_header(name + ": " + value)) return fail("the HTTP client could not be set up");
  }
  if (!has_header(headers, "accept") && !add_header("Accept: " + std::string(accept)))
    return fail("the HTTP client could not be set up");

  HttpResponse response;
  Download download;
  download.curl = curl.get();
  char error_buffer[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  bool set_up = curl_easy_setopt(c, CURLOPT_URL, url.c_str()) == CURLE_OK &&
                curl_easy_setopt(c, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
                curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                // A redirect never leaves https.
                curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
                curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
                curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
                curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
                curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
                curl_easy_setopt(c, CURLOPT_USERAGENT, options.user_agent.c_str()) == CURLE_OK &&
                curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get()) == CURLE_OK &&
                curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, options.connect_timeout_ms) == CURLE_OK &&
                curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, options.low_speed_bytes) == CURLE_OK &&
                curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options.low_speed_seconds) == CURLE_OK &&
                curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append_body) == CURLE_OK &&
                curl_easy_setopt(c, CURLOPT_WRITEDATA, &download) == CURLE_OK &&
                curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer) == CURLE_OK;
  // Setting a bundle file keeps the system's certificate folder (the compiled-in CA path),
  // so the extra CA is trusted besides the system's roots, not instead of them.
  if (set_up && !options.extra_ca_file.empty()) {
    set_up = curl_easy_setopt(c, CURLOPT_CAINFO, options.extra_ca_file.c_str()) == CURLE_OK;
  }
  if (!set_up) return fail("the HTTP client could not be set up");

  CURLcode code = curl_easy_perform(c);
  if (code != CURLE_OK) {
    std::string message = error_buffer[0] ? error_buffer : curl_easy_strerror(code);
    return fail("request to " + url + " failed: " + message);
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(download.body);
  return response;
}

}  // namespace zunri::update
