// Page loads: what the web views tell about their pages (a page arriving, a failed load, an
// ended web process) goes to the page-load listeners; loads and error pages they ask for.

#include <cstdio>

#include "platform/gtk/gtk_backend.h"

namespace zunri::platform::gtk {
namespace {

// Maps a failure to the kind listeners see, by error domain and then by code. A null error gives
// Other. A TLS error gives Certificate only for G_TLS_ERROR_BAD_CERTIFICATE, and any other TLS
// code counts as Network. A WebKit network error other than cancelled, failed or transport falls
// back to Other.
LoadFailureKind failure_kind(const GError* error) {
  if (!error) return LoadFailureKind::Other;
  if (error->domain == G_IO_ERROR) {
    return error->code == G_IO_ERROR_CANCELLED ? LoadFailureKind::Cancelled : LoadFailureKind::Network;
  }
  if (error->domain == G_RESOLVER_ERROR) return LoadFailureKind::Network;
  if (error->domain == G_TLS_ERROR) {
    return error->code == G_TLS_ERROR_BAD_CERTIFICATE ? LoadFailureKind::Certificate
                                                      : LoadFailureKind::Network;
  }
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    switch (error->code) {
      case WEBKIT_NETWORK_ERROR_CANCELLED:
        return LoadFailureKind::Cancelled;
      case WEBKIT_NETWORK_ERROR_FAILED:
      case WEBKIT_NETWORK_ERROR_TRANSPORT:
        return LoadFailureKind::Network;
      default:
        return LoadFailureKind::Other;
    }
  }
  if (error->domain == WEBKIT_POLICY_ERROR &&
      error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) {
    return LoadFailureKind::Cancelled;
  }
  return LoadFailureKind::Other;
}

// Gives the words that follow "the web process of the X window" in the standard error line. A
// reason other than a crash or the memory limit gets the general wording.
const char* termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed or was killed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    default:
      return "was ended";
  }
}

// Logs the ended process, then tells the platform, which sends the page-load listeners a
// ProcessGone event for this window.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  std::fprintf(stderr, "zunri: the web process of the %s window %s\n", w->label.c_str(),
               termination_text(reason));
  w->owner->report_process_gone(*w);
}

// A null url becomes an empty string, so a listener never gets a null address.
PageLoadEvent page_load_event(const NativeWindow& window, PageLoadEventKind kind, const char* url) {
  PageLoadEvent event;
  event.kind = kind;
  event.label = window.label;
  event.url = url ? url : "";
  return event;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Only the committed stage is reported. Started, redirected and finished loads go nowhere.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* w = static_cast<NativeWindow*>(data);
  // show_error_page sets this flag. Clearing it here means the error page's commit is swallowed
  // once, and committed_a_load stays as it was.
  if (w->error_page_loading) {  // a listener's error page, not the window's page
    w->error_page_loading = false;
    return;
  }
  // retry_cancelled_service_load reads this: once a page has committed, cancelled loads of the
  // service host are no longer started again.
  w->committed_a_load = true;
  w->owner->report_load_committed(*w);
}

// A page that does not load leaves a blank window: say which and why on standard error.
// Loads our own navigation rule cancelled are not failures.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  // FALSE leaves these cancellations to the engine's default handling, with no log line and no
  // listener event.
  if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    return FALSE;
  }
  // When a retry is queued, TRUE marks the failure as handled: nothing is logged and the listeners
  // get no Failed event.
  if (retry_cancelled_service_load(*w, failing_uri, error)) return TRUE;
  std::fprintf(stderr, "zunri: the %s window could not load %s: %s [%s %d]\n", w->label.c_str(), failing_uri,
               error ? error->message : "unknown error", error ? g_quark_to_string(error->domain) : "",
               error ? error->code : 0);
  // A listener's error page replaces the engine's own.
  return w->owner->report_load_failed(*w, failing_uri, error) ? TRUE : FALSE;
}

}  // namespace

// The window record's address is the user data of each handler, so window_destroyed can disconnect
// all of them by that pointer before the record is freed.
void connect_page_load_signals(NativeWindow& window) {
  g_signal_connect(window.view, "load-failed", G_CALLBACK(on_load_failed), &window);
  g_signal_connect(window.view, "load-changed", G_CALLBACK(on_load_changed), &window);
  g_signal_connect(window.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &window);
}

void GtkPlatform::report_load_committed(NativeWindow& window) {
  // The view's current URI may be null; page_load_event turns that into an empty url.
  emit_page_load(page_load_event(window, PageLoadEventKind::Committed, webkit_web_view_get_uri(window.view)));
}

// Returns true only when a listener asked for an error page during the emit. Example: a listener
// calls show_error_page, which sets error_page_loading to true. The window is still found by its
// label, so true goes back and on_load_failed returns TRUE.
bool GtkPlatform::report_load_failed(NativeWindow& window, const char* failing_uri, GError* error) {
  PageLoadEvent event = page_load_event(window, PageLoadEventKind::Failed, failing_uri);
  event.failure = failure_kind(error);
  // The message is empty when there is no error or the error carries no text.
  event.message = error && error->message ? error->message : "";
  // Cleared before the emit, so a flag left over from an earlier error page cannot count as this
  // failure's answer.
  window.error_page_loading = false;
  // A listener may load or close windows: labels, not the record, past this point.
  const std::string label = window.label;
  emit_page_load(event);
  // The window is looked up again by label because `window` may have been freed by a listener that
  // closed it.
  NativeWindow* still = find(label);
  return still && still->error_page_loading;
}

void GtkPlatform::report_process_gone(NativeWindow& window) {
  // Cleared so that the next commit, after the process is gone, is not swallowed as if it were a
  // listener's error page.
  window.error_page_loading = false;
  emit_page_load(
      page_load_event(window, PageLoadEventKind::ProcessGone, webkit_web_view_get_uri(window.view)));
}

Status GtkPlatform::load_url(std::string_view label, const std::string& url) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  // The commit coming from this load is the window's own page, so it must not be taken for an
  // error page.
  w->error_page_loading = false;
  webkit_web_view_load_uri(w->view, url.c_str());
  return {};
}

Status GtkPlatform::show_error_page(std::string_view label, const std::string& html, const std::string& url) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  // Set before loading, so on_load_changed skips this commit and report_load_failed sees that a
  // listener replaced the page.
  w->error_page_loading = true;
  // The failed address is passed as both the content URI and the base URI. The view then reports
  // that address, and relative links in the html resolve against it.
  webkit_web_view_load_alternate_html(w->view, html.c_str(), url.c_str(), url.c_str());
  return {};
}

}  // namespace zunri::platform::gtk
