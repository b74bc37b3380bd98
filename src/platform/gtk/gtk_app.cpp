// The event loop, the UI-thread queue and the ways the process ends.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/gtk/gtk_backend.h"

namespace zunri::platform::gtk {

Result<std::unique_ptr<Platform>> make_gtk_platform(const GtkPlatformOptions& options) {
  g_set_prgname("zunri");
  // X11 only, also in a Wayland session (through XWayland): a Wayland client can neither keep
  // the buddy above other windows nor place it. A GDK_BACKEND naming another backend would make
  // GDK refuse to start, so the allowed list alone decides.
  g_unsetenv("GDK_BACKEND");
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
  if (GdkPixbuf* icon = default_icon()) {
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);
  }
  return std::unique_ptr<Platform>(std::make_unique<GtkPlatform>(options));
}

GtkPlatform::GtkPlatform(GtkPlatformOptions options)
    : BackendCore(UiTaskQueue::Drain::All), options_(std::move(options)) {}

GtkPlatform::~GtkPlatform() {
  loop_.end();
  tear_down();
  if (context_) g_object_unref(context_);
}

int GtkPlatform::run(std::function<void()> on_ready) {
  if (!loop_.start()) return loop_.exit_code();
  // on_ready goes first in the queue, ahead of anything posted from other threads meanwhile.
  auto ready = std::make_unique<std::function<void()>>(std::move(on_ready));
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* task = static_cast<std::function<void()>*>(data);
        if (*task) (*task)();
        return G_SOURCE_REMOVE;
      },
      ready.release(), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });

  gtk_main();

  const int code = loop_.end();
  // Geometry changes still settling are reported first, so the final exit event sees them.
  report_all_settled_geometry();
  // The final exit event, while the remaining windows still exist.
  events_.emit_exit();
  return code;
}

void GtkPlatform::quit_loop() {
  if (gtk_main_level() > 0) gtk_main_quit();
}

void GtkPlatform::exit_now(int code) {
  cleanup_before_exit();
  std::fflush(nullptr);
  _exit(code);
}

bool GtkPlatform::wake_loop() {
  // An idle source on the default context, never g_main_context_invoke: called from a
  // worker before the loop runs, that would run the task on the worker itself.
  g_idle_add_full(G_PRIORITY_DEFAULT, &GtkPlatform::drain_queue, this, nullptr);
  return true;
}

gboolean GtkPlatform::drain_queue(gpointer data) {
  static_cast<GtkPlatform*>(data)->loop_.drain();
  return G_SOURCE_REMOVE;
}

bool GtkPlatform::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  if (loop_.ended()) return false;
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::max<int64_t>(0, delay.count())),
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<std::function<void()>*>(data);
        if (*pending) (*pending)();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  return true;
}

void GtkPlatform::release_all() {
  std::vector<GtkWidget*> widgets;
  for (auto& [label, window] : windows_) widgets.push_back(GTK_WIDGET(window->window));
  for (GtkWidget* widget : widgets) gtk_widget_destroy(widget);  // each destroy removes its record
  trays_.clear();
}

}  // namespace zunri::platform::gtk
