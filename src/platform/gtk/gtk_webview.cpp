// Web views: the shared web context, navigation and new-window hooks, document-start scripts,
// script evaluation, custom protocols and the host message channel.

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>

#include "platform/gtk/gtk_backend.h"

namespace zunri::platform::gtk {
namespace {

std::string request_uri_of(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = request_uri_of(action);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // A target=_blank link. window.open never comes this way: it reaches "create" only.
    if (!w->on_new_window) return FALSE;
    auto hook = w->on_new_window;
    webkit_policy_decision_ignore(decision);
    hook(uri);
    return TRUE;
  }
  if (!w->on_navigation) return FALSE;
  auto hook = w->on_navigation;
  if (hook(uri)) return FALSE;  // the engine's default: go ahead
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  if (w->on_new_window) {
    auto hook = w->on_new_window;
    hook(request_uri_of(action));
  }
  return nullptr;  // never a new window or web view
}

bool host_is(const char* uri, const std::string& host) {
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return false;
  const char* h = g_uri_get_host(parsed);
  const bool same = h && host == h;
  g_uri_unref(parsed);
  return same;
}

gboolean on_tls_errors(WebKitWebView* view, gchar* failing_uri, GTlsCertificate* certificate, GTlsCertificateFlags,
                       gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  GtkPlatform* owner = w->owner;
  const auto& options = owner->options();
  if (options.trusted_host.empty() || !host_is(failing_uri, options.trusted_host)) return FALSE;
  GError* error = nullptr;
  GTlsCertificate* trusted = g_tls_certificate_new_from_file(options.trusted_ca_file.c_str(), &error);
  if (!trusted) {
    g_clear_error(&error);
    return FALSE;
  }
  // Accept only a certificate that the test CA vouches for, for the service host alone.
  GSocketConnectable* identity = g_network_address_new(options.trusted_host.c_str(), 443);
  const bool vouched = g_tls_certificate_is_same(certificate, trusted) ||
                       g_tls_certificate_verify(certificate, identity, trusted) == 0;
  g_object_unref(identity);
  g_object_unref(trusted);
  if (!vouched) return FALSE;
  webkit_web_context_allow_tls_certificate_for_host(owner->web_context(), certificate, options.trusted_host.c_str());
  webkit_web_view_load_uri(view, failing_uri);
  return TRUE;
}

// How often one window's load of the service host is started again after the engine cancelled it.
constexpr int kCancelledLoadRetries = 3;

// With a test CA, the engine refuses the service's certificate on the first connection. Usually
// the load then fails with a TLS error (handled above), but when the refused handshake was one
// the load only waited for (two views starting at once, or a speculative connection), the load
// fails as a plain cancelled operation and no TLS error is ever reported: the window stays
// blank. Loading the same address again makes a connection of its own, whose refusal comes back
// as the TLS error. Bounded, and only for the service host with a test CA configured.
bool retry_cancelled_service_load(NativeWindow& w, const char* failing_uri, GError* error) {
  const auto& options = w.owner->options();
  if (options.trusted_ca_file.empty() || options.trusted_host.empty()) return false;
  if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return false;
  if (!host_is(failing_uri, options.trusted_host) || w.cancelled_load_retries >= kCancelledLoadRetries) return false;
  // Only the window's first page: once a page has been shown, a cancelled load is one that a
  // later navigation replaced, and it stays cancelled.
  if (w.committed_a_load) return false;
  ++w.cancelled_load_retries;
  std::fprintf(stderr, "zunri: the %s window's load of %s was cancelled before it began; loading it again\n",
               w.label.c_str(), failing_uri);
  struct Retry {
    GtkPlatform* owner;
    std::string label;
    std::string uri;
  };
  // Not from inside the failure signal: the engine is still finishing the failed load.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* retry = static_cast<Retry*>(data);
        if (NativeWindow* target = retry->owner->find(retry->label); target && target->view) {
          webkit_web_view_load_uri(target->view, retry->uri.c_str());
        }
        return G_SOURCE_REMOVE;
      },
      new Retry{w.owner, w.label, failing_uri}, [](gpointer data) { delete static_cast<Retry*>(data); });
  return true;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* w = static_cast<NativeWindow*>(data);
  if (w->error_page_loading) {  // a listener's error page, not the window's page
    w->error_page_loading = false;
    return;
  }
  w->committed_a_load = true;
  w->owner->report_load_committed(*w);
}

// A page that does not load leaves a blank window: say which and why on standard error.
// Loads our own navigation rule cancelled are not failures.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    return FALSE;
  }
  if (retry_cancelled_service_load(*w, failing_uri, error)) return TRUE;
  std::fprintf(stderr, "zunri: the %s window could not load %s: %s [%s %d]\n", w->label.c_str(), failing_uri,
               error ? error->message : "unknown error", error ? g_quark_to_string(error->domain) : "",
               error ? error->code : 0);
  // A listener's error page replaces the engine's own.
  return w->owner->report_load_failed(*w, failing_uri, error) ? TRUE : FALSE;
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* binding = static_cast<MessageBinding*>(data);
  GtkPlatform* owner = binding->owner;
  NativeWindow* w = owner->find(binding->window_label);
  HostMessageHandler* handler = owner->message_handler(binding->channel);
  if (!w || !handler) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  G_GNUC_END_IGNORE_DEPRECATIONS
  char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
  HostMessage message;
  message.window_label = w->label;
  message.webview_label = w->label;
  const char* uri = webkit_web_view_get_uri(w->view);
  message.source_url = uri ? uri : "";
  message.text = text ? text : "";
  g_free(text);
  auto run = *handler;  // the handler may register handlers while it runs
  run(message);
}

void bind_channel(GtkPlatform* owner, NativeWindow& w, const std::string& channel) {
  auto binding = std::make_unique<MessageBinding>();
  binding->owner = owner;
  binding->window_label = w.label;
  binding->channel = channel;
  const std::string signal = "script-message-received::" + channel;
  g_signal_connect(w.content, signal.c_str(), G_CALLBACK(on_script_message), binding.get());
  webkit_user_content_manager_register_script_message_handler(w.content, channel.c_str());
  w.message_bindings.push_back(std::move(binding));
}

// One answer to one custom-protocol request. The request is finished exactly once, on the UI
// thread: with the handler's answer, or with an error when the handler dropped its responder.
class PendingRequest {
 public:
  PendingRequest(GtkPlatform* owner, WebKitURISchemeRequest* request)
      : owner_(owner), request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;

  ~PendingRequest() {
    if (answered_.exchange(true)) return;
    WebKitURISchemeRequest* request = request_;
    auto finish = [request] {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the request was not answered");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      g_object_unref(request);
    };
    if (owner_->is_ui_thread()) {
      finish();
    } else {
      owner_->post(finish);
    }
  }

  void answer(ProtocolResponse response) {
    if (answered_.exchange(true)) return;
    WebKitURISchemeRequest* request = request_;
    auto finish = [request, response = std::move(response)] {
      GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
      GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
      WebKitURISchemeResponse* answer =
          webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
      webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
      SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
      for (const auto& [name, value] : response.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower == "content-type") webkit_uri_scheme_response_set_content_type(answer, value.c_str());
      }
      webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
      webkit_uri_scheme_request_finish_with_response(request, answer);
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
  std::atomic<bool> answered_{false};
};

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
  r.method = method ? method : "GET";
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  r.url = uri ? uri : "";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer out) {
          std::string key = name;
          std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
          (*static_cast<std::map<std::string, std::string>*>(out))[key] = value;
        },
        &r.headers);
  }
  r.body = read_body(request);
  if (NativeWindow* w = owner->find_by_view(webkit_uri_scheme_request_get_web_view(request))) {
    r.window_label = w->label;
    r.webview_label = w->label;
  }
  auto pending = std::make_shared<PendingRequest>(owner, request);
  ProtocolHandler handler = entry->handler;
  handler(r, [pending](ProtocolResponse response) { pending->answer(std::move(response)); });
}

void make_dirs(const std::string& path) {
  g_mkdir_with_parents(path.c_str(), 0700);
}

}  // namespace

WebKitWebContext* GtkPlatform::web_context() {
  if (context_) return context_;
  // Every view's data (cookies, storage, caches) in the per-user local folder named by the
  // identifier; no ignore-TLS policy anywhere.
  WebKitWebsiteDataManager* data = nullptr;
  if (auto dir = local_data_dir(options_.identifier); dir && !options_.identifier.empty()) {
    make_dirs(*dir);
    const std::string cache = *dir + "/cache";
    data = webkit_website_data_manager_new("base-data-directory", dir->c_str(), "base-cache-directory", cache.c_str(),
                                           nullptr);
  } else {
    data = webkit_website_data_manager_new_ephemeral();  // no identifier: keep nothing on disk
  }
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  return context_;
}

HostMessageHandler* GtkPlatform::message_handler(const std::string& channel) {
  auto it = message_handlers_.find(channel);
  return it == message_handlers_.end() ? nullptr : &it->second;
}

Status GtkPlatform::attach_web_view(NativeWindow& w, const WindowOptions& options) {
  WebKitWebContext* context = web_context();
  // One content manager per view: the message channel carries no frame or origin, so the
  // manager is what tells which view sent a message.
  w.content = webkit_user_content_manager_new();
  for (const auto& make : document_start_scripts_) {
    const std::string source = make(w.label);
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(w.content, script);
    webkit_user_script_unref(script);
  }
  for (const auto& [channel, handler] : message_handlers_) bind_channel(this, w, channel);

  // Related to a living view, so that all pages share one web process.
  WebKitWebView* related = nullptr;
  for (const auto& [label, other] : windows_) {
    if (other->view) {
      related = other->view;
      break;
    }
  }
  GtkWidget* view = nullptr;
  if (related) {
    view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", w.content,
                                   nullptr));
  } else {
    view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", w.content, nullptr));
  }
  if (!view) return fail("cannot create the web view");
  w.view = WEBKIT_WEB_VIEW(view);
  if (options.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(w.view, &clear);
  }
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &w);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &w);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &w);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &w);
  connect_page_load_signals(w);
  if (!options_.trusted_ca_file.empty()) {
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), &w);
  }
  gtk_container_add(GTK_CONTAINER(w.window), view);
  gtk_widget_show(view);
  return {};
}

void GtkPlatform::add_document_start_script(std::string script) {
  document_start_scripts_.push_back([script = std::move(script)](const std::string&) { return script; });
}

void GtkPlatform::add_document_start_script_for_window(std::function<std::string(const std::string&)> make_script) {
  document_start_scripts_.push_back(std::move(make_script));
}

Status GtkPlatform::eval_script(std::string_view label, std::string script) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  return {};
}

Status GtkPlatform::register_protocol(std::string scheme, ProtocolHandler handler) {
  if (protocols_.count(scheme)) return fail("protocol already registered: " + scheme);
  auto entry = std::make_unique<ProtocolEntry>();
  entry->owner = this;
  entry->scheme = scheme;
  entry->handler = std::move(handler);
  WebKitWebContext* context = web_context();
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_scheme_request, entry.get(), nullptr);
  // Secure, or an https page's fetch is blocked as mixed content; CORS-enabled, or it is refused.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  protocols_.emplace(std::move(scheme), std::move(entry));
  return {};
}

Status GtkPlatform::register_host_message_handler(std::string channel, HostMessageHandler handler) {
  if (message_handlers_.count(channel)) return fail("message channel already registered: " + channel);
  message_handlers_.emplace(channel, std::move(handler));
  for (auto& [label, w] : windows_) bind_channel(this, *w, channel);
  return {};
}

}  // namespace zunri::platform::gtk
