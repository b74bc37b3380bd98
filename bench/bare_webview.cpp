// A bare WebKitGTK program for comparison with the shell: one window per address given, each
// with a plain web view that is not related to the others. Trusts a test CA for one host the
// same way the shell does. Built by startup_memory.sh, not by CMake.
//   bare_webview [--ca <pem> --host <host>] <url> [<url>...]

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace {

std::string ca_file;
std::string trusted_host;

gboolean on_tls_errors(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate, GTlsCertificateFlags, gpointer) {
  if (ca_file.empty()) return FALSE;
  GTlsCertificate* ca = g_tls_certificate_new_from_file(ca_file.c_str(), nullptr);
  if (!ca) return FALSE;
  GSocketConnectable* identity = g_network_address_new(trusted_host.c_str(), 443);
  const bool ok = g_tls_certificate_verify(certificate, identity, ca) == 0;
  g_object_unref(identity);
  g_object_unref(ca);
  if (!ok) return FALSE;
  webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view), certificate,
                                                    trusted_host.c_str());
  webkit_web_view_load_uri(view, uri);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  std::vector<std::string> urls;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--ca" && i + 1 < argc) {
      ca_file = argv[++i];
    } else if (arg == "--host" && i + 1 < argc) {
      trusted_host = argv[++i];
    } else {
      urls.push_back(arg);
    }
  }
  for (const auto& url : urls) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    GtkWidget* view = webkit_web_view_new();
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), nullptr);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
    gtk_widget_show_all(window);
  }
  gtk_main();
  return 0;
}
