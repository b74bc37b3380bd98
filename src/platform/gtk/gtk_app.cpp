// The event loop, the UI-thread queue and the ways the process ends.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/gtk/gtk_backend.h"
#include "platform/ui_thread_calls.h"

namespace zunri::platform::gtk {

Status not_found(std::string_view label) {
  return fail("window not found: " + std::string(label));
}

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
    : options_(std::move(options)), ui_thread_(std::this_thread::get_id()) {}

GtkPlatform::~GtkPlatform() {
  {
    std::lock_guard lock(queue_mutex_);
    loop_state_ = LoopState::Ended;
    queue_.clear();
  }
  release_all();
  if (trusted_certificate_) g_object_unref(trusted_certificate_);
  if (context_) g_object_unref(context_);
}

bool GtkPlatform::is_ui_thread() const {
  return std::this_thread::get_id() == ui_thread_;
}

int GtkPlatform::run(std::function<void()> on_ready) {
  {
    std::lock_guard lock(queue_mutex_);
    if (loop_state_ == LoopState::Ended) return exit_code_;
    loop_state_ = LoopState::Running;
  }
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

  int code = 0;
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(queue_mutex_);
    loop_state_ = LoopState::Ended;
    dropped.swap(queue_);
    code = exit_code_;
  }
  // Tasks that never ran are destroyed here: whoever waits on them learns that they did not.
  dropped.clear();
  // Geometry changes still settling are reported first, so the final exit event sees them.
  report_all_settled_geometry();
  // The final exit event, while the remaining windows still exist.
  for (size_t i = 0; i < exit_listeners_.size(); ++i) exit_listeners_[i]();
  return code;
}

void GtkPlatform::add_exit_listener(std::function<void()> listener) {
  exit_listeners_.push_back(std::move(listener));
}

bool GtkPlatform::request_exit(int code) {
  {
    std::lock_guard lock(queue_mutex_);
    if (loop_state_ == LoopState::Ended) return false;
    exit_code_ = code;
  }
  return post([] {
    if (gtk_main_level() > 0) gtk_main_quit();
  });
}

void GtkPlatform::cleanup_before_exit() {
  if (cleaned_up_.exchange(true)) return;
  if (is_ui_thread()) {
    release_all();
    return;
  }
  // Let the UI thread release what it owns, but never hang the exit on a busy loop.
  post_and_wait_at_most([this](std::function<void()> task) { return post(std::move(task)); },
                        [this] { release_all(); }, std::chrono::seconds(2));
}

void GtkPlatform::exit_now(int code) {
  cleanup_before_exit();
  std::fflush(nullptr);
  _exit(code);
}

bool GtkPlatform::post(std::function<void()> task) {
  std::lock_guard lock(queue_mutex_);
  if (loop_state_ == LoopState::Ended) return false;
  queue_.push_back(std::move(task));
  if (!drain_scheduled_) {
    drain_scheduled_ = true;
    // An idle source on the default context, never g_main_context_invoke: called from a
    // worker before the loop runs, that would run the task on the worker itself.
    g_idle_add_full(G_PRIORITY_DEFAULT, &GtkPlatform::drain_queue, this, nullptr);
  }
  return true;
}

gboolean GtkPlatform::drain_queue(gpointer data) {
  auto* self = static_cast<GtkPlatform*>(data);
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(self->queue_mutex_);
    tasks.swap(self->queue_);
    self->drain_scheduled_ = false;
  }
  for (auto& task : tasks) {
    if (task) task();
  }
  return G_SOURCE_REMOVE;
}

bool GtkPlatform::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  {
    std::lock_guard lock(queue_mutex_);
    if (loop_state_ == LoopState::Ended) return false;
  }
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

bool GtkPlatform::run_on_ui(std::function<void()> task) {
  if (is_ui_thread()) {
    task();
    return true;
  }
  return post_and_wait([this](std::function<void()> queued) { return post(std::move(queued)); },
                       std::move(task));
}

void GtkPlatform::release_all() {
  tearing_down_ = true;
  std::vector<GtkWidget*> widgets;
  for (auto& [label, window] : windows_) widgets.push_back(GTK_WIDGET(window->window));
  for (GtkWidget* widget : widgets) gtk_widget_destroy(widget);  // each destroy removes its record
  trays_.clear();
}

}  // namespace zunri::platform::gtk
