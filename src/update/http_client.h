#pragma once
// One HTTPS GET into memory. A new client per request (nothing is kept between requests);
// certificate and host-name checks always on; redirects followed only to https.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/result.h"

namespace zunri::update {

// The User-Agent of every update request: names the update component.
inline constexpr std::string_view kUserAgent = "zunri-updater/1.0";

struct HttpOptions {
  std::string user_agent = std::string(kUserAgent);
  // Test builds only: one extra CA certificate (PEM file) trusted besides the system's.
  std::string extra_ca_file;
  // A stalled server must not hold the update thread for the life of the process: the
  // connection must be made within this time, and a transfer that moves fewer than
  // `low_speed_bytes` per second for `low_speed_seconds` is aborted (a transport failure).
  long connect_timeout_ms = 30'000;
  long low_speed_bytes = 1;
  long low_speed_seconds = 60;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

// GETs `url` with `headers`, plus "Accept: <accept>" unless `headers` holds an Accept
// header already. Any status is an answer; an error means the transfer itself failed
// (no connection, TLS, time-out, reset, redirect off https).
Result<HttpResponse> http_get(const std::string& url, std::string_view accept,
                              const std::vector<std::pair<std::string, std::string>>& headers,
                              const HttpOptions& options);

// True when `headers` hold one named `name` (letter case aside).
bool has_header(const std::vector<std::pair<std::string, std::string>>& headers, std::string_view name);

// "404 Not Found"; the code alone when it has no standard reason phrase.
std::string status_text(long status);

}  // namespace zunri::update
