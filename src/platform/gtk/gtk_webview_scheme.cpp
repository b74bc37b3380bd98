// Custom protocols: a scheme registered on the shared web context, each request handed to its
// handler, the answer given back to the engine on the UI thread exactly once.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <memory>

#include "platform/gtk/gtk_backend.h"

namespace zunri::platform::gtk {
namespace {

// One answer to one custom-protocol request. The request is finished exactly once, on the UI
// thread: with the handler's answer, or with an error when the handler dropped its responder.
class PendingRequest {
 public:
  // Holds its own reference on the request. The finish lambda that eventually runs releases it.
  PendingRequest(GtkPlatform* owner, WebKitURISchemeRequest* request)
      : owner_(owner), request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;

  // Runs when the last copy of the responder is dropped. If answer already ran, the exchange
  // returns true and nothing more happens.
  ~PendingRequest() {
    // Whichever of answer and the destructor flips the flag first finishes the request, even when
    // they run on different threads. The other one does nothing.
    if (answered_.exchange(true)) return;
    WebKitURISchemeRequest* request = request_;
    // Captures the request pointer, not this, because the object is being destroyed and the lambda
    // may run later on the UI thread.
    auto finish = [request] {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the request was not answered");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      g_object_unref(request);
    };
    // The engine is finished from the UI thread only. From any other thread, the work is posted
    // there.
    if (owner_->is_ui_thread()) {
      finish();
    } else {
      owner_->post(finish);
    }
  }

  // May be called from any thread. A second call is ignored.
  void answer(ProtocolResponse response) {
    if (answered_.exchange(true)) return;
    WebKitURISchemeRequest* request = request_;
    // The response is moved into the lambda, so its body and headers stay alive until a posted
    // finish runs.
    auto finish = [request, response = std::move(response)] {
      // The body is copied into the bytes, so the stream does not depend on the response's
      // storage.
      GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
      GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
      WebKitURISchemeResponse* answer =
          webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
      webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
      SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
      for (const auto& [name, value] : response.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
        // Header names are compared without case, so "Content-Type" and "content-type" both set
        // the content type. If several such headers are given, the last one wins.
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower == "content-type") webkit_uri_scheme_response_set_content_type(answer, value.c_str());
      }
      webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
      webkit_uri_scheme_request_finish_with_response(request, answer);
      // The response, stream and bytes are released here. The request's reference is released
      // last, after the engine has the answer.
      g_object_unref(answer);
      g_object_unref(stream);
      g_bytes_unref(bytes);
      g_object_unref(request);
    };
    if (owner_->is_ui_thread()) {
      finish();
    } else {
      owner_->post(std::move(finish));
    }
  }

 private:
  GtkPlatform* owner_;
  WebKitURISchemeRequest* request_;  // one reference, given up by whoever finishes it
  // Atomic because answer and the destructor can run on different threads.
  std::atomic<bool> answered_{false};
};

// Reads the request body to its end in 16384-byte chunks. A short read means the end. Example: a
// 20000-byte body gives 16384 bytes and then 3616, and the loop stops. A read error stops the loop
// and keeps what was read so far. With no body, the result is empty.
std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return body;
  char buffer[16384];
  for (;;) {
    gsize read = 0;
    if (!g_input_stream_read_all(stream, buffer, sizeof buffer, &read, nullptr, nullptr)) break;
    body.append(buffer, read);
    if (read < sizeof buffer) break;
  }
  g_object_unref(stream);
  return body;
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* entry = static_cast<ProtocolEntry*>(data);
  GtkPlatform* owner = entry->owner;
  ProtocolRequest r;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // A request with no method is treated as GET.
  r.method = method ? method : "GET";
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  r.url = uri ? uri : "";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer out) {
          // Names are stored lowercased. Headers with the same name, whatever their case, keep the
          // last value.
          std::string key = name;
          std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
          (*static_cast<std::map<std::string, std::string>*>(out))[key] = value;
        },
        &r.headers);
  }
  r.body = read_body(request);
  // The window and webview labels stay empty when the request's view belongs to no window.
  if (NativeWindow* w = owner->find_by_view(webkit_uri_scheme_request_get_web_view(request))) {
    r.window_label = w->label;
    r.webview_label = w->label;
  }
  // Each copy of the responder shares this object. The request is finished on the first answer, or
  // with an error once the last copy is dropped.
  auto pending = std::make_shared<PendingRequest>(owner, request);
  ProtocolHandler handler = entry->handler;
  handler(r, [pending](ProtocolResponse response) { pending->answer(std::move(response)); });
}

}  // namespace

// A scheme registered twice fails before anything reaches the web context.
Status GtkPlatform::register_protocol(std::string scheme, ProtocolHandler handler) {
  if (protocols_.count(scheme)) return fail("protocol already registered: " + scheme);
  auto entry = std::make_unique<ProtocolEntry>();
  entry->owner = this;
  entry->scheme = scheme;
  entry->handler = std::move(handler);
  WebKitWebContext* context = web_context();
  // The entry's address is the callback data. The entry is moved into protocols_ as a unique_ptr,
  // so the address stays the same.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_scheme_request, entry.get(), nullptr);
  // Secure, or an https page's fetch is blocked as mixed content; CORS-enabled, or it is refused.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  protocols_.emplace(std::move(scheme), std::move(entry));
  return {};
}

}  // namespace zunri::platform::gtk
