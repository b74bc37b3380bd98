/*
 * Answers requests on the shell's origin with built-in assets: asset_key turns the URL into a
 * lookup name, serve_asset tries fallbacks for it, and detect_content_type labels what was found.
 */
#include "bridge/asset_endpoint.h"

#include "bridge/caller.h"
#include "support/percent_encoding.h"

namespace zunri::bridge {
namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string asset_key(std::string_view url) {
  std::string_view path;
  if (const size_t scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
    const size_t start = url.find_first_of("/?#", scheme_end + 3);
    if (start != std::string_view::npos) path = url.substr(start);
  } else {
    path = url;
  }
  path = path.substr(0, path.find_first_of("?#"));
  std::string key = support::percent_decode(path);
  if (!key.empty() && key.back() == '/') key.pop_back();
  if (key.empty()) return "index.html";
  if (key.front() == '/') key.erase(0, 1);
  return key;
}

std::string detect_content_type(std::string_view name, std::string_view content) {
  struct Kind {
    std::string_view suffix;
    std::string_view type;
  };
  static constexpr Kind kinds[] = {
      {".html", "text/html"},       {".htm", "text/html"},         {".js", "text/javascript"},
      {".mjs", "text/javascript"},  {".css", "text/css"},          {".json", "application/json"},
      {".svg", "image/svg+xml"},    {".png", "image/png"},         {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},      {".gif", "image/gif"},         {".webp", "image/webp"},
      {".ico", "image/vnd.microsoft.icon"}, {".txt", "text/plain"}, {".wasm", "application/wasm"},
      {".woff2", "font/woff2"},     {".woff", "font/woff"},
  };
  // The name wins over the content; the first listed suffix that ends the name decides.
  for (const auto& kind : kinds) {
    if (ends_with(name, kind.suffix)) return std::string(kind.type);
  }
  // Only the first 512 bytes are sniffed, after leading whitespace, for an HTML start in any case;
  // the PNG signature is compared at the raw start.
  std::string_view start = content.substr(0, 512);
  while (!start.empty() && (start.front() == ' ' || start.front() == '\n' || start.front() == '\r' ||
                            start.front() == '\t')) {
    start.remove_prefix(1);
  }
  std::string lower(start.substr(0, 16));
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.rfind("<!doctype html", 0) == 0 || lower.rfind("<html", 0) == 0) return "text/html";
  if (content.substr(0, 8) == "\x89PNG\r\n\x1a\n") return "image/png";
  return "application/octet-stream";
}

platform::ProtocolResponse serve_asset(std::string_view url, const AssetLookup& assets) {
  const std::string key = asset_key(url);
  platform::ProtocolResponse response;
  response.headers["Access-Control-Allow-Origin"] = std::string(kShellOrigin);
  // The type follows the candidate actually found, so "about" served as "about.html" is text/html.
  // The last candidate sends unknown paths to index.html, and with no lookup function every
  // candidate misses.
  for (const std::string& name : {key, key + ".html", key + "/index.html", std::string("index.html")}) {
    if (auto content = assets ? assets(name) : std::nullopt) {
      response.status = 200;
      response.headers["Content-Type"] = detect_content_type(name, *content);
      response.body = std::string(*content);
      return response;
    }
  }
  response.status = 500;
  response.headers["Content-Type"] = "text/plain";
  response.body = "asset not found: " + key;
  return response;
}

}  // namespace zunri::bridge
