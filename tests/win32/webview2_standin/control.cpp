#include "control.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which must come before windows.h.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "environment.h"
#include "event_args.h"
#include "runtime.h"
#include "support/windows_text.h"
#include "switches.h"
#include "view.h"
#include "web_resource.h"

namespace zunri_standin {
namespace {

using json = nlohmann::json;
using zunri::support::narrow;
using zunri::support::widen;

// Runs `check` on the UI thread every 10 ms until it holds or `wait_ms` pass.
bool poll(const std::function<bool()>& check, int wait_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (true) {
    bool held = false;
    Runtime::get().run_on_ui([&] { held = check(); });
    if (held) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    Sleep(10);
  }
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string read_stream(IStream* stream) {
  std::string out;
  if (!stream) return out;
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);  // the whole body, wherever the host left it
  char buffer[4096];
  ULONG got = 0;
  while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got > 0) out.append(buffer, got);
  return out;
}

// ---- commands -----------------------------------------------------------------------------
// Each runs its page-side act on the UI thread, then (on the channel's thread) waits for what
// the host does in answer, bounded by "wait_ms".

json view_or_error(const json& command, std::shared_ptr<View>& view) {
  const std::string name = command.value("view", std::string("0"));
  Runtime::get().run_on_ui([&] { view = Runtime::get().find_view(name); });
  if (!view) return {{"ok", false}, {"error", "no web view " + name}};
  return nullptr;
}

// ---- requests from the page --------------------------------------------------------------
// A page's request goes as the runtime takes it: it fails without reaching the host where the
// runtime would not raise WebResourceRequested (a custom scheme not registered, an Origin the
// registration does not allow, an https page calling a scheme not treated as secure, no filter
// matching). Under the reported behaviours (switches.h) a cross-origin call is preceded by a
// preflight the host must allow, may lose its body after it, and several calls made at once
// reach the host in another order than they were made.

struct PageRequest {
  std::shared_ptr<View> view;
  std::string url, method, origin, body;
  bool has_body = false;
  HeaderList headers;
  int context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH;
  json out = {{"ok", true}, {"raised", false}};
  ComPtr<WebResourceRequestedArgs> args;  // once raised
};

std::string origin_of(const std::string& url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return {};
  return lower(url.substr(0, url.find('/', scheme_end + 3)));
}

// Headers whose presence makes a request need a preflight (the Fetch standard's unsafe ones),
// lower case and sorted, as the engine names them in Access-Control-Request-Headers.
std::vector<std::string> unsafe_headers(const HeaderList& headers) {
  std::vector<std::string> names;
  for (const auto& [wide_name, wide_value] : headers) {
    const std::string name = lower(narrow(wide_name));
    const std::string value = lower(narrow(wide_value));
    if (name == "origin" || name == "accept" || name == "accept-language" || name == "content-language")
      continue;
    if (name == "content-type") {
      const std::string type = value.substr(0, value.find(';'));
      if (type == "text/plain" || type == "multipart/form-data" ||
          type == "application/x-www-form-urlencoded")
        continue;
    }
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

bool needs_preflight(const PageRequest& r) {
  if (!switch_on(Switch::preflight) && !switch_on(Switch::dropped_body)) return false;
  if (r.origin.empty() || lower(r.origin) == origin_of(r.url)) return false;
  const bool simple_method = r.method == "GET" || r.method == "HEAD" || r.method == "POST";
  return !simple_method || !unsafe_headers(r.headers).empty();
}

// On the UI thread: why the runtime would not raise the event for this request ("" if it would).
std::string refusal(const PageRequest& r) {
  auto& environment = Runtime::get().environment;
  const std::string scheme = lower(r.url.substr(0, r.url.find(':')));
  const SchemeRegistration* registration = nullptr;
  for (const auto& candidate : environment.schemes) {
    if (lower(candidate.name) == scheme) registration = &candidate;
  }
  const bool web = scheme == "http" || scheme == "https";
  if (!web && !registration) return "the scheme is not registered";
  if (registration && !r.origin.empty()) {
    bool allowed = false;
    for (const auto& pattern : registration->allowed_origins)
      allowed = allowed || origin_allowed(pattern, r.origin);
    if (!allowed) return "the origin is not allowed for the scheme";
    if (r.origin.rfind("https:", 0) == 0 && !registration->treat_as_secure)
      return "mixed content: the scheme is not treated as secure";
  }
  bool matched = false;
  for (const auto& filter : r.view->filters) {
    const bool context_matches =
        filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter.context == r.context;
    const bool kind_matches = (filter.kinds & COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT) != 0;
    matched = matched || (context_matches && kind_matches && filter_matches(widen(filter.uri), widen(r.url)));
  }
  if (!matched)
    return registration ? "no filter matches: the request fails" : "no filter matches: not intercepted";
  return {};
}

// On the UI thread: raises the event for the request (its checks passed).
void raise_request(PageRequest& r) {
  auto request = make<Request>(widen(r.url), widen(r.method), r.headers, r.has_body ? &r.body : nullptr);
  r.args = make<WebResourceRequestedArgs>(request, static_cast<COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(r.context));
  r.view->web_resource.raise(r.view->webview.get(), r.args.get());
  r.args->handlers_returned();
  r.out["raised"] = true;
}

// On the UI thread: the host's answer into `r.out` (or why there is none).
void collect_answer(PageRequest& r) {
  json event = {{"event", "WebResourceRequested"}, {"uri", r.url}, {"method", r.method}};
  if (!r.args->answered()) {
    r.out["failed"] = "the host has not answered";
  } else if (!r.args->response) {
    r.out["failed"] = "the host set no response";
  } else {
    auto* response = static_cast<Response*>(r.args->response.get());
    r.out["status"] = response->status;
    r.out["reason"] = narrow(response->reason);
    json answer_headers = json::object();
    for (const auto& [name, value] : response->header_object->headers)
      answer_headers[narrow(name)] = narrow(value);
    r.out["headers"] = answer_headers;
    r.out["body"] = read_stream(response->content.get());
    event["status"] = response->status;
  }
  r.view->events.push_back(event);
}

std::string answer_header(const json& answer, const std::string& name) {
  const json headers = answer.value("headers", json::object());
  for (const auto& [key, value] : headers.items())
    if (lower(key) == name) return value.get<std::string>();
  return {};
}

bool token_listed(const std::string& list, const std::string& name) {
  std::string rest = lower(list);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    std::string item = rest.substr(0, comma);
    rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    if (item == "*" || item == lower(name)) return true;
  }
  return false;
}

// Why the engine would refuse the call after this preflight answer ("" if it allows it).
std::string preflight_refusal(const json& answer, const PageRequest& r) {
  if (!answer.contains("status")) return answer.value("failed", std::string("no answer"));
  const int status = answer["status"].get<int>();
  if (status < 200 || status > 299) return "the preflight was answered " + std::to_string(status);
  if (answer.value("reason", std::string()).empty()) return "the preflight answer has no reason phrase";
  const std::string allow_origin = answer_header(answer, "access-control-allow-origin");
  if (allow_origin != r.origin && allow_origin != "*")
    return "the preflight answer does not allow the origin";
  // Stricter than the standard, which lets a POST through unlisted: the answer names it.
  if (!token_listed(answer_header(answer, "access-control-allow-methods"), r.method))
    return "the preflight answer does not allow " + r.method;
  for (const auto& name : unsafe_headers(r.headers)) {
    if (!token_listed(answer_header(answer, "access-control-allow-headers"), name))
      return "the preflight answer does not allow the header " + name;
  }
  return {};
}

// The preflight before `r`, answered by the host; "" when the engine may send `r`.
std::string preflight(const PageRequest& r, int wait_ms) {
  PageRequest options;
  options.view = r.view;
  options.url = r.url;
  options.method = "OPTIONS";
  options.origin = r.origin;
  options.context = r.context;
  std::string asked;
  for (const auto& name : unsafe_headers(r.headers)) asked += (asked.empty() ? "" : ",") + name;
  options.headers = {{L"Origin", widen(r.origin)}, {L"Access-Control-Request-Method", widen(r.method)}};
  if (!asked.empty()) options.headers.emplace_back(L"Access-Control-Request-Headers", widen(asked));
  std::string refused;
  Runtime::get().run_on_ui([&] {
    refused = refusal(options);
    if (refused.empty()) raise_request(options);
  });
  if (!refused.empty()) return refused;
  poll([&] { return options.args->answered(); }, wait_ms);
  Runtime::get().run_on_ui([&] { collect_answer(options); });
  return preflight_refusal(options.out, r);
}

PageRequest page_request(const json& command) {
  PageRequest r;
  r.url = command.value("url", std::string());
  r.method = command.value("method", std::string("GET"));
  const json given_headers = command.value("headers", json::object());
  for (const auto& [name, value] : given_headers.items()) {
    r.headers.emplace_back(widen(name), widen(value.get<std::string>()));
    if (lower(name) == "origin") r.origin = value.get<std::string>();
  }
  r.has_body = command.contains("body");
  r.body = command.value("body", std::string());
  r.context = command.value("context", static_cast<int>(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH));
  return r;
}

// Requests the page makes at once (each after its own preflight, where one is due), then the
// host's answers, in the order they were made. Each answer: "raised" (the host saw the
// request), and "status", "reason", "headers", "body", or "failed" saying why the page's
// fetch failed.
json web_requests(const json& command) {
  const int wait_ms = command.value("wait_ms", 5000);
  std::vector<PageRequest> requests;
  for (const auto& each : command.value("requests", json::array())) {
    PageRequest r = page_request(each);
    if (json error = view_or_error(each, r.view); !error.is_null()) return error;
    requests.push_back(std::move(r));
  }
  std::vector<PageRequest*> to_send;
  for (auto& r : requests) {
    std::string refused;
    Runtime::get().run_on_ui([&] { refused = refusal(r); });
    const bool preflighted = refused.empty() && needs_preflight(r);
    if (preflighted) {
      if (const std::string why = preflight(r, wait_ms); !why.empty()) refused = "CORS: " + why;
    }
    if (!refused.empty()) {
      r.out["failed"] = refused;
      continue;
    }
    if (preflighted && switch_on(Switch::dropped_body)) r.has_body = false;
    to_send.push_back(&r);
  }
  if (switch_on(Switch::reorder)) std::reverse(to_send.begin(), to_send.end());
  Runtime::get().run_on_ui([&] {
    for (PageRequest* r : to_send) raise_request(*r);
  });
  poll(
      [&] {
        return std::all_of(to_send.begin(), to_send.end(),
                           [](const PageRequest* r) { return r->args->answered(); });
      },
      wait_ms);
  json answers = json::array();
  Runtime::get().run_on_ui([&] {
    for (auto& r : requests) {
      if (r.args) collect_answer(r);
      // Under the engine's CORS rules a cross-origin answer the page may not read fails its fetch.
      const bool cors = switch_on(Switch::preflight) || switch_on(Switch::dropped_body);
      if (cors && r.out.contains("status") && !r.origin.empty() && lower(r.origin) != origin_of(r.url)) {
        const std::string allow = answer_header(r.out, "access-control-allow-origin");
        if (allow != r.origin && allow != "*") {
          r.out = {{"ok", true}, {"raised", true}, {"failed", "CORS: the answer does not allow the origin"}};
        }
      }
      answers.push_back(r.out);
    }
  });
  return {{"ok", true}, {"answers", answers}};
}

json web_request(const json& command) {
  json batch = command;
  batch["requests"] = json::array({command});
  json out = web_requests(batch);
  if (!out.value("ok", false)) return out;
  return out["answers"][0];
}

// A web message from the page at `source`: `json` (a JSON text) or `string` (a string
// message). Answers with the scripts the host ran in the view meanwhile, waiting until there
// are `expect` of them (default 1) or `wait_ms` pass.
json web_message(const json& command) {
  std::shared_ptr<View> view;
  if (json error = view_or_error(command, view); !error.is_null()) return error;
  const std::string source = command.value("source", std::string());
  const bool is_string = command.contains("string");
  const std::string text = command.value("string", std::string());
  const std::string message_json = is_string ? json(text).dump() : command.value("json", std::string("null"));
  const size_t expect = command.value("expect", 1);
  const int wait_ms = command.value("wait_ms", 3000);
  size_t start = 0;
  json out = {{"ok", true}};
  Runtime::get().run_on_ui([&] {
    if (!view->settings["IsWebMessageEnabled"]) {
      out = {{"ok", false}, {"error", "web messages are disabled in this view"}};
      return;
    }
    start = view->executed.size();
    auto args = make<WebMessageArgs>(widen(source), widen(message_json), is_string, widen(text));
    view->web_message.raise(view->webview.get(), args.get());
    view->events.push_back({{"event", "WebMessageReceived"}, {"source", source}});
  });
  if (!out["ok"].get<bool>()) return out;
  poll([&] { return view->executed.size() >= start + expect; }, wait_ms);
  Runtime::get().run_on_ui([&] {
    out["scripts"] = json(
        std::vector<std::string>(view->executed.begin() + static_cast<long>(start), view->executed.end()));
  });
  return out;
}

json navigation(const json& command) {
  std::shared_ptr<View> view;
  if (json error = view_or_error(command, view); !error.is_null()) return error;
  json out = {{"ok", true}};
  Runtime::get().run_on_ui([&] {
    out["cancelled"] = view->navigate(command.value("uri", std::string()), command.value("frame", false),
                                      command.value("user", true), false);
  });
  return out;
}

// Not handled and no new window given: the runtime would open a popup of its own.
json new_window(const json& command) {
  std::shared_ptr<View> view;
  if (json error = view_or_error(command, view); !error.is_null()) return error;
  const std::string uri = command.value("uri", std::string());
  ComPtr<NewWindowArgs> args;
  Runtime::get().run_on_ui([&] {
    args = make<NewWindowArgs>(widen(uri), command.value("user", true));
    view->new_window.raise(view->webview.get(), args.get());
  });
  const bool settled =
      poll([&] { return !args->deferral || args->deferral->completed(); }, command.value("wait_ms", 5000));
  json out = {{"ok", true}};
  Runtime::get().run_on_ui([&] {
    out["settled"] = settled;
    out["deferred"] = static_cast<bool>(args->deferral);
    out["handled"] = args->handled();
    out["new_window_set"] = args->new_window_set();
    out["popup"] = !args->handled() && !args->new_window_set();
    view->events.push_back({{"event", "NewWindowRequested"}, {"uri", uri}, {"handled", args->handled()}});
  });
  return out;
}

// Raised on the named view only for a renderer's failure; on every view for the browser
// process's (as one browser process serves them all), with BrowserProcessExited on the
// environment: at once after the views' events as documented; under the `browser_exit` switch
// in the order the command asks ("exited_first" or "failed_first") with `gap_ms` between the
// two, so the host may have recovered before the second arrives. An unresponsive renderer
// stays hung until the host loads its page again (repeated every `repeat_ms` under the
// `unresponsive` switch).
json process_failure(const json& command) {
  std::shared_ptr<View> view;
  if (json error = view_or_error(command, view); !error.is_null()) return error;
  const auto kind = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(
      command.value("kind", static_cast<int>(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED)));
  const UINT repeat_ms = command.value("repeat_ms", 200u);
  const bool exited_first = command.value("order", std::string("exited_first")) == "exited_first";
  const UINT gap_ms = command.value("gap_ms", 300u);
  Runtime::get().run_on_ui([&] {
    auto& runtime = Runtime::get();
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
      view->report_unresponsive(repeat_ms);
      return;
    }
    std::vector<std::shared_ptr<View>> failed;
    for (const auto& each : runtime.views) {
      if (each != view && kind != COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) continue;
      if (!each->closed) failed.push_back(each);
    }
    auto raise_failed = [failed, kind] {
      for (const auto& each : failed) {
        if (each->closed) continue;  // the host closed it meanwhile: its handlers are gone
        auto args = make<ProcessFailedArgs>(kind);
        each->process_failed.raise(each->webview.get(), args.get());
        each->events.push_back({{"event", "ProcessFailed"}, {"kind", static_cast<int>(kind)}});
      }
    };
    if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED ||
        runtime.environment_exits.empty()) {
      raise_failed();
      return;
    }
    std::shared_ptr<BrowserExitHandlers> exits = runtime.environment_exits.back();
    auto raise_exited = [exits] { raise_browser_exit(*exits); };
    if (!switch_on(Switch::browser_exit)) {
      raise_failed();
      raise_exited();
    } else if (exited_first) {
      raise_exited();
      runtime.post_after(gap_ms, raise_failed);
    } else {
      raise_failed();
      runtime.post_after(gap_ms, raise_exited);
    }
  });
  return {{"ok", true}};
}

// A TLS failure for `uri` with the server's chain (PEM texts, the server's first, the root
// last) and the error status (default CERTIFICATE_IS_INVALID). Answers with the host's action
// once it decided (after its deferral, if it took one): 0 always allow, 1 cancel, 2 default.
json certificate_error(const json& command) {
  std::shared_ptr<View> view;
  if (json error = view_or_error(command, view); !error.is_null()) return error;
  std::vector<std::wstring> chain;
  for (const auto& pem : command.value("chain", json::array()))
    chain.push_back(widen(pem.get<std::string>()));
  const auto status = static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(
      command.value("status", static_cast<int>(COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID)));
  const std::string uri = command.value("uri", std::string());
  ComPtr<CertificateErrorArgs> args;
  json out = {{"ok", true}};
  Runtime::get().run_on_ui([&] {
    out["handlers"] = view->certificate_error.size();
    args = make<CertificateErrorArgs>(status, widen(uri), chain);
    view->certificate_error.raise(view->webview.get(), args.get());
  });
  const bool settled =
      poll([&] { return !args->deferral || args->deferral->completed(); }, command.value("wait_ms", 5000));
  Runtime::get().run_on_ui([&] {
    out["settled"] = settled;
    out["action"] = static_cast<int>(args->action());
    view->events.push_back(
        {{"event", "ServerCertificateErrorDetected"}, {"uri", uri}, {"action", out["action"]}});
  });
  return out;
}

json run_command(const json& command) {
  const std::string name = command.value("cmd", std::string());
  if (name == "state") {
    json out;
    Runtime::get().run_on_ui([&] { out = Runtime::get().state(); });
    out["ok"] = true;
    return out;
  }
  if (name == "request") return web_request(command);
  if (name == "requests") return web_requests(command);
  if (name == "message") return web_message(command);
  if (name == "navigate") return navigation(command);
  if (name == "new_window") return new_window(command);
  if (name == "process_failed") return process_failure(command);
  if (name == "certificate_error") return certificate_error(command);
  return {{"ok", false}, {"error", "unknown command " + name}};
}

// ---- the socket --------------------------------------------------------------------------

void serve_connection(SOCKET connection) {
  std::string pending;
  char buffer[8192];
  while (true) {
    const int got = recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    pending.append(buffer, got);
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      json answer;
      try {
        answer = run_command(json::parse(line));
      } catch (const std::exception& failure) {
        answer = {{"ok", false}, {"error", failure.what()}};
      }
      const std::string text = answer.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
      size_t sent = 0;
      while (sent < text.size()) {
        const int put = send(connection, text.data() + sent, static_cast<int>(text.size() - sent), 0);
        if (put <= 0) return;
        sent += static_cast<size_t>(put);
      }
    }
  }
}

void write_port(const std::wstring& file, int port) {
  const std::wstring part = file + L".part";
  HANDLE out =
      CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return;
  const std::string text = std::to_string(port) + "\n";
  DWORD written = 0;
  WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(out);
  MoveFileExW(part.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

void start_control_channel() {
  static bool started = false;
  if (started) return;
  started = true;
  wchar_t file[MAX_PATH] = {};
  if (!GetEnvironmentVariableW(L"ZUNRI_WEBVIEW2_STANDIN_PORT_FILE", file, MAX_PATH)) return;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  int length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 4) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    closesocket(listener);
    return;
  }
  write_port(file, ntohs(address.sin_port));
  // One connection at a time; the thread lives as long as the process.
  std::thread([listener] {
    while (true) {
      SOCKET connection = accept(listener, nullptr, nullptr);
      if (connection == INVALID_SOCKET) return;
      serve_connection(connection);
      closesocket(connection);
    }
  }).detach();
}

}  // namespace zunri_standin
