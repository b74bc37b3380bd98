// The test CA (test builds only): a certificate it vouches for is allowed for the service host
// alone, and a first load of the service host that the engine cancelled is started again.

#include <cstdio>

#include "platform/gtk/gtk_backend.h"

namespace zunri::platform::gtk {
namespace {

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

}  // namespace

void connect_certificate_signals(NativeWindow& window) {
  if (window.owner->options().trusted_ca_file.empty()) return;
  g_signal_connect(window.view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), &window);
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

}  // namespace zunri::platform::gtk
