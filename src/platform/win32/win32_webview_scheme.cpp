// Requests the web views send to the registered custom schemes, served by the schemes'
// handlers through the engine's request event: the request read whole (method, address,
// headers with `Origin` among them, body), the answer given later through a deferral, always
// completed on the UI thread. Also serves a listener's error page once, in place of its address.

// clang-format off
#include <windows.h>  // first: the others build on it
#include <shlwapi.h>
// clang-format on

#include <atomic>
#include <cctype>
#include <memory>

#include "platform/webview2_host_rules.h"
#include "platform/win32/win32_webview_host.h"

namespace zunri::platform::win32 {
namespace {

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::map<std::string, std::string> read_headers(ICoreWebView2WebResourceRequest* request) {
  std::map<std::string, std::string> headers;
  ComPtr<ICoreWebView2HttpRequestHeaders> all;
  if (FAILED(request->get_Headers(all.put())) || !all) return headers;
  ComPtr<ICoreWebView2HttpHeadersCollectionIterator> it;
  if (FAILED(all->GetIterator(it.put())) || !it) return headers;
  BOOL has = FALSE;
  while (SUCCEEDED(it->get_HasCurrentHeader(&has)) && has) {
    LPWSTR name = nullptr;
    LPWSTR value = nullptr;
    if (SUCCEEDED(it->GetCurrentHeader(&name, &value))) {
      headers.emplace(lower(take_string(name)), take_string(value));  // the first of a name wins
    }
    BOOL more = FALSE;
    if (FAILED(it->MoveNext(&more)) || !more) break;
  }
  return headers;
}

// The whole body; none when the engine gives no content.
std::string read_body(ICoreWebView2WebResourceRequest* request) {
  std::string body;
  ComPtr<IStream> stream;
  if (FAILED(request->get_Content(stream.put())) || !stream) return body;
  char buffer[65536];
  for (;;) {
    ULONG read = 0;
    const HRESULT result = stream->Read(buffer, sizeof buffer, &read);
    if (FAILED(result)) break;
    body.append(buffer, read);
    if (read == 0 || result == S_FALSE) break;
  }
  return body;
}

// Everything one answer needs, released on the UI thread.
struct Exchange {
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args;
  ComPtr<ICoreWebView2Deferral> deferral;
};

// Sets the response (when there is one) and completes the deferral.
void finish(Exchange& exchange, const ProtocolResponse* response) {
  if (response && exchange.environment) {
    ComPtr<IStream> content;
    if (!response->body.empty()) {
      content = ComPtr<IStream>::adopt(SHCreateMemStream(reinterpret_cast<const BYTE*>(response->body.data()),
                                                         static_cast<UINT>(response->body.size())));
    }
    ComPtr<ICoreWebView2WebResourceResponse> answer;
    const std::wstring reason = widen(webview2::reason_phrase(response->status));
    const std::wstring headers = widen(webview2::header_lines(response->headers));
    if (SUCCEEDED(exchange.environment->CreateWebResourceResponse(
            content.get(), response->status, reason.c_str(), headers.c_str(), answer.put())) &&
        answer) {
      exchange.args->put_Response(answer.get());
    }
  }
  if (exchange.deferral) exchange.deferral->Complete();
}

// One request's answer: given exactly once, on the UI thread, with the handler's response or
// without one (the request fails) when the handler dropped its responder.
class PendingAnswer {
 public:
  PendingAnswer(Win32Platform* platform, Exchange exchange)
      : platform_(platform), exchange_(std::move(exchange)) {}
  PendingAnswer(const PendingAnswer&) = delete;
  PendingAnswer& operator=(const PendingAnswer&) = delete;
  ~PendingAnswer() { deliver(std::nullopt); }

  void answer(ProtocolResponse response) { deliver(std::move(response)); }

 private:
  void deliver(std::optional<ProtocolResponse> response) {
    if (answered_.exchange(true)) return;
    auto exchange = std::make_shared<Exchange>(std::move(exchange_));
    auto task = [exchange, response = std::move(response)] {
      finish(*exchange, response ? &*response : nullptr);
    };
    if (platform_->is_ui_thread()) {
      task();
    } else if (!platform_->post(std::move(task))) {
      // The loop is gone: the engine's objects are gone with it; nothing to complete.
    }
  }

  Win32Platform* platform_;
  Exchange exchange_;
  std::atomic<bool> answered_{false};
};

bool starts_with_scheme(const std::string& url, const std::string& scheme) {
  return url.size() > scheme.size() && url[scheme.size()] == ':' &&
         lower(url.substr(0, scheme.size())) == scheme;
}

std::wstring glob_literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '*' || c == '?' || c == '\\') out += '\\';
    out += c;
  }
  return widen(out);
}

void add_filter(ICoreWebView2* view, const std::wstring& pattern, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) {
  ComPtr<ICoreWebView2> shared = ComPtr<ICoreWebView2>::share(view);
  // By request source kind where the engine has it (workers' requests too); otherwise the
  // older filter, which sees the documents' requests.
  if (auto view22 = shared.query<ICoreWebView2_22>(IID_ICoreWebView2_22)) {
    if (SUCCEEDED(
            view22->AddWebResourceRequestedFilterWithRequestSourceKinds(pattern.c_str(), context, kinds)))
      return;
  }
  view->AddWebResourceRequestedFilter(pattern.c_str(), context);
}

}  // namespace

void add_scheme_filters(ICoreWebView2* view, const std::vector<std::string>& schemes) {
  for (const auto& scheme : schemes) {
    add_filter(view, widen(scheme + "://*"), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
               COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
  }
}

void add_exact_filter(ICoreWebView2* view, const std::string& url) {
  add_filter(view, glob_literal(url), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT,
             COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT);
}

HRESULT serve_web_resource(Win32Platform& platform, const std::string& label,
                           ICoreWebView2Environment* environment,
                           ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
  const std::string url = string_of(request.get(), &ICoreWebView2WebResourceRequest::get_Uri);
  Exchange exchange{ComPtr<ICoreWebView2Environment>::share(environment),
                    ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::share(args), nullptr};

  NativeWindow* w = platform.find(label);
  if (w && w->web && w->web->error_page && w->web->error_page->url == url) {
    ProtocolResponse page;
    page.headers["Content-Type"] = "text/html; charset=utf-8";
    page.body = std::move(w->web->error_page->html);
    w->web->error_page.reset();  // once: loading the address again tries the page itself
    finish(exchange, &page);
    return S_OK;
  }

  const ProtocolHandler* handler = nullptr;
  for (const auto& [scheme, entry] : platform.protocols()) {
    if (starts_with_scheme(url, scheme)) handler = &entry;
  }
  if (!handler) return S_OK;  // not ours: the request goes its own way

  ProtocolRequest r;
  r.window_label = label;
  r.webview_label = label;
  r.method = string_of(request.get(), &ICoreWebView2WebResourceRequest::get_Method);
  if (r.method.empty()) r.method = "GET";
  r.url = url;
  r.headers = read_headers(request.get());
  r.body = read_body(request.get());
  if (FAILED(args->GetDeferral(exchange.deferral.put()))) exchange.deferral.reset();
  auto pending = std::make_shared<PendingAnswer>(&platform, std::move(exchange));
  ProtocolHandler run = *handler;  // the handler may register protocols while it runs
  run(r, [pending](ProtocolResponse response) { pending->answer(std::move(response)); });
  return S_OK;
}

}  // namespace zunri::platform::win32
