// Web views: the shared web context, navigation and new-window hooks, document-start scripts,
// script evaluation and the host message channel. Custom protocols are served in
// gtk_webview_scheme.cpp, the test CA is honoured in gtk_webview_certificate.cpp, page loads are
// reported in gtk_page_loads.cpp.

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
  for (const std::string& source : scripts_.for_window(w.label)) {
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
  connect_page_load_signals(w);
  connect_certificate_signals(w);
  gtk_container_add(GTK_CONTAINER(w.window), view);
  gtk_widget_show(view);
  return {};
}

Status GtkPlatform::eval_script(std::string_view label, std::string script) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  return {};
}

Status GtkPlatform::register_host_message_handler(std::string channel, HostMessageHandler handler) {
  if (message_handlers_.count(channel)) return fail("message channel already registered: " + channel);
  message_handlers_.emplace(channel, std::move(handler));
  for (auto& [label, w] : windows_) bind_channel(this, *w, channel);
  return {};
}

}  // namespace zunri::platform::gtk
