// Windows: creation with every option, their events, requests and queries.

#include <algorithm>
#include <cmath>

#include "platform/gtk/gtk_backend.h"

namespace zunri::platform::gtk {
namespace {

// Null until the window is realized. create_window realizes every window it makes.
GdkWindow* gdk_of(const NativeWindow& w) {
  return gtk_widget_get_window(GTK_WIDGET(w.window));
}

// The frame extents include the window manager's decorations and are in GDK units, so they are
// multiplied by the window's scale. Example: a frame at x 100 with scale 1.5 gives 150. Without a
// GdkWindow, the toolkit's own position is used.
PhysicalPosition outer_position_of(const NativeWindow& w) {
  const double scale = window_scale(w.window);
  if (GdkWindow* gw = gdk_of(w)) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gw, &frame);
    return {static_cast<int32_t>(std::lround(frame.x * scale)),
            static_cast<int32_t>(std::lround(frame.y * scale))};
  }
  int x = 0, y = 0;
  gtk_window_get_position(w.window, &x, &y);
  return {static_cast<int32_t>(std::lround(x * scale)), static_cast<int32_t>(std::lround(y * scale))};
}

// The client area in GDK units, scaled to physical pixels. Example: 800×600 at scale 2 gives
// 1600×1200.
PhysicalSize inner_size_of(const NativeWindow& w) {
  const double scale = window_scale(w.window);
  int width = 0, height = 0;
  gtk_window_get_size(w.window, &width, &height);
  return {static_cast<uint32_t>(std::lround(width * scale)),
          static_cast<uint32_t>(std::lround(height * scale))};
}

// How long configure events must pause before the window's geometry counts as settled. A
// window manager sends its burst of configure events for one change within a few
// milliseconds; a drag reports its end position after the pointer stops.
constexpr guint kGeometrySettleMs = 100;

gboolean on_geometry_settled(gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  // Cleared first because this source is removed by returning G_SOURCE_REMOVE.
  // report_settled_geometry would otherwise remove it a second time.
  w->geometry_settle_source = 0;
  w->owner->report_settled_geometry(w->label);
  return G_SOURCE_REMOVE;
}

// Each event stores the pending geometry and restarts the timer, so only the end of a burst is
// reported. Example: events at 0, 5 and 10 ms give one report at about 110 ms.
gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  const double scale = window_scale(w->window);
  // The event gives the client corner; the outer corner comes from the frame extents.
  w->pending_position = outer_position_of(*w);
  w->pending_size = PhysicalSize{static_cast<uint32_t>(std::lround(event->width * scale)),
                                 static_cast<uint32_t>(std::lround(event->height * scale))};
  if (w->geometry_settle_source) g_source_remove(w->geometry_settle_source);
  w->geometry_settle_source = g_timeout_add(kGeometrySettleMs, on_geometry_settled, w);
  // FALSE lets GTK go on with its own handling of the configure event.
  return FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  // emit returns true when a listener vetoed the close.
  auto* w = static_cast<NativeWindow*>(data);
  // TRUE keeps the window: a listener vetoed the close.
  return w->owner->emit({WindowEventKind::CloseRequested, w->label, {}, {}, nullptr}) ? TRUE : FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  // window_destroyed frees the record, so nothing may touch `w` after this call.
  w->owner->window_destroyed(w);
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  // FALSE leaves the toolkit's focus handling untouched. The same holds for focus-out.
  w->owner->emit({WindowEventKind::Focused, w->label, {}, {}, nullptr});
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  w->owner->emit({WindowEventKind::Unfocused, w->label, {}, {}, nullptr});
  return FALSE;
}

gboolean on_map_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  // Some window managers drop the input shape when a window is hidden and shown again.
  w->owner->apply_input_shape(*w);
  // Windows created focused already have this flag set, so accept-focus is only turned back on for
  // windows created unfocused.
  if (!w->focus_on_first_map_restored) {
    // Not focused at creation only: afterwards the window may take focus when clicked.
    w->focus_on_first_map_restored = true;
    gtk_window_set_accept_focus(w->window, TRUE);
  }
  return FALSE;
}

void on_scale_factor(GObject*, GParamSpec*, gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  // The input shape is kept in GDK's units, which follow the scale: set it again for the new one.
  w->owner->apply_input_shape(*w);
  // The input shape is applied before the event, so listeners see the shape already set for the
  // new scale.
  w->owner->emit({WindowEventKind::ScaleChanged, w->label, {}, {}, nullptr});
}

}  // namespace

// Called by the timer, or directly by report_all_settled_geometry. A timer that is still pending
// is removed, so a forced report is not followed by a second one.
void GtkPlatform::report_settled_geometry(const std::string& label) {
  NativeWindow* w = find(label);
  if (!w) return;
  if (w->geometry_settle_source) {
    g_source_remove(w->geometry_settle_source);
    w->geometry_settle_source = 0;
  }
  const auto position = w->pending_position;
  const auto size = w->pending_size;
  // An empty pending value never counts as a change. While last_position is still empty, the first
  // position counts as a move.
  const bool moved = position && w->last_position != position;
  const bool resized = size && w->last_size != size;
  // The last values are stored before any event, so a listener that triggers another report
  // compares against the values just sent.
  w->last_position = position;
  w->last_size = size;
  if (moved) emit({WindowEventKind::Moved, label, *position, {}, nullptr});
  // A listener of the move may have closed the window.
  if (resized && find(label)) emit({WindowEventKind::Resized, label, {}, *size, nullptr});
}

void GtkPlatform::report_all_settled_geometry() {
  // Walks a list of labels and looks each window up again, because a report's listeners may close
  // windows. Windows with no pending timer have nothing to report.
  for (const std::string& label : window_labels()) {
    NativeWindow* w = find(label);
    if (w && w->geometry_settle_source) report_settled_geometry(label);
  }
}

// A linear search over all windows. Returns null when no window holds this view.
NativeWindow* GtkPlatform::find_by_view(WebKitWebView* view) const {
  for (const auto& [label, w] : windows_) {
    if (w->view == view) return w.get();
  }
  return nullptr;
}

void GtkPlatform::window_destroyed(NativeWindow* w) {
  // The label is copied first because forget_window frees the record.
  const std::string label = w->label;
  // A pending settle timer would otherwise fire on the freed record.
  if (w->geometry_settle_source) g_source_remove(w->geometry_settle_source);
  g_signal_handlers_disconnect_by_data(w->window, w);
  if (w->view) g_signal_handlers_disconnect_by_data(w->view, w);
  // Message handlers carry their binding, not the window, as data, so each is disconnected by its
  // own pointer.
  for (auto& binding : w->message_bindings) {
    if (w->content) g_signal_handlers_disconnect_by_data(w->content, binding.get());
  }
  // Drops the reference made by webkit_user_content_manager_new in attach_web_view.
  if (w->content) g_object_unref(w->content);
  forget_window(label, w);  // w is gone from here on
}

Status GtkPlatform::create_window(const WindowOptions& options) {
  auto fresh = new_window_record(options);
  if (!fresh) return fail(fresh.error());
  auto record = std::move(*fresh);
  // The reference stays valid after the record moves into windows_, because only the unique_ptr
  // moves.
  NativeWindow& w = *record;
  w.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* win = w.window;

  gtk_window_set_title(win, options.title.c_str());
  // Size and position options are passed to GTK as they are, without dividing by the window's
  // scale.
  if (options.inner_size) {
    gtk_window_set_default_size(win, static_cast<int>(std::lround(options.inner_size->width)),
                                static_cast<int>(std::lround(options.inner_size->height)));
  }
  if (options.min_inner_size) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(std::lround(options.min_inner_size->width));
    hints.min_height = static_cast<int>(std::lround(options.min_inner_size->height));
    gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (options.position) {
    gtk_window_move(win, static_cast<int>(std::lround(options.position->x)),
                    static_cast<int>(std::lround(options.position->y)));
  }
  gtk_window_set_resizable(win, options.resizable ? TRUE : FALSE);
  // Undecorated GTK 3 windows on X11 get no client-side shadow, so `shadow` needs nothing here.
  gtk_window_set_decorated(win, options.decorations ? TRUE : FALSE);
  // Without an RGBA visual from the screen, the window keeps its default visual but is still
  // app-paintable.
  if (options.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(win));
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen))
      gtk_widget_set_visual(GTK_WIDGET(win), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(win), TRUE);
  }
  if (options.always_on_top) gtk_window_set_keep_above(win, TRUE);
  if (options.skip_taskbar) {
    gtk_window_set_skip_taskbar_hint(win, TRUE);
    gtk_window_set_skip_pager_hint(win, TRUE);
  }
  // An unfocused window refuses focus until its first map, where on_map_event turns focus back on.
  if (!options.focused) {
    gtk_window_set_accept_focus(win, FALSE);
    gtk_window_set_focus_on_map(win, FALSE);
  } else {
    w.focus_on_first_map_restored = true;
  }

  if (Status made = attach_web_view(w, options); !made) {
    // The window is destroyed before any window signal is connected, so on_destroy never sees this
    // record. The record is freed with `record` on return.
    gtk_widget_destroy(GTK_WIDGET(win));
    return made;
  }

  g_signal_connect(win, "configure-event", G_CALLBACK(on_configure), &w);
  g_signal_connect(win, "delete-event", G_CALLBACK(on_delete), &w);
  g_signal_connect(win, "destroy", G_CALLBACK(on_destroy), &w);
  g_signal_connect(win, "focus-in-event", G_CALLBACK(on_focus_in), &w);
  g_signal_connect(win, "focus-out-event", G_CALLBACK(on_focus_out), &w);
  g_signal_connect(win, "map-event", G_CALLBACK(on_map_event), &w);
  g_signal_connect(win, "notify::scale-factor", G_CALLBACK(on_scale_factor), &w);
  // Realized now, so that queries and the input shape work before the window is first shown.
  gtk_widget_realize(GTK_WIDGET(win));
  if (options.position) {
    // GTK applies a position only when it maps the window; a hidden window should already
    // sit where it was placed, for whoever looks at it before it is shown.
    gdk_window_move(gtk_widget_get_window(GTK_WIDGET(win)),
                    static_cast<int>(std::lround(options.position->x)),
                    static_cast<int>(std::lround(options.position->y)));
  }
  // Only now does find(label) reach this window. Every earlier step works on the record directly.
  windows_.emplace(options.label, std::move(record));

  webkit_web_view_load_uri(w.view, options.url.c_str());
  // A listener of the created event may close the window, so it is looked up again before it is
  // shown.
  events_.emit_created(options.label);
  NativeWindow* created = find(options.label);
  if (created && options.visible) {
    gtk_widget_show(GTK_WIDGET(created->window));
    if (options.focused) {
      // Presenting raises the window, and grabbing focus for the view sends keyboard input to the
      // page.
      gtk_window_present(created->window);
      gtk_widget_grab_focus(GTK_WIDGET(created->view));
    }
  }
  return {};
}

Status GtkPlatform::show(std::string_view label) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  gtk_widget_show(GTK_WIDGET(w->window));
  // The window may have been mapped for the first time just now, so its input shape is set again.
  apply_input_shape(*w);
  return {};
}

Status GtkPlatform::hide(std::string_view label) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  gtk_widget_hide(GTK_WIDGET(w->window));
  return {};
}

Status GtkPlatform::close(std::string_view label) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  // The same road as the close button: listeners may still keep the window.
  gtk_window_close(w->window);
  return {};
}

Status GtkPlatform::unminimize(std::string_view label) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  gtk_window_deiconify(w->window);
  return {};
}

Status GtkPlatform::set_focus(std::string_view label) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  gtk_window_present(w->window);
  if (w->view) gtk_widget_grab_focus(GTK_WIDGET(w->view));
  return {};
}

Status GtkPlatform::maximize(std::string_view label) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  gtk_window_maximize(w->window);
  return {};
}

Status GtkPlatform::set_fullscreen(std::string_view label, bool fullscreen) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  if (fullscreen) {
    gtk_window_fullscreen(w->window);
  } else {
    gtk_window_unfullscreen(w->window);
  }
  return {};
}

Status GtkPlatform::set_decorations(std::string_view label, bool decorations) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  gtk_window_set_decorated(w->window, decorations ? TRUE : FALSE);
  return {};
}

// Converts physical pixels to GTK units. Example: 1600 wide at scale 2 gives 800. A result below 1
// becomes 1.
Status GtkPlatform::set_inner_size(std::string_view label, PhysicalSize size) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  const double scale = window_scale(w->window);
  gtk_window_resize(w->window, std::max(1, static_cast<int>(std::lround(size.width / scale))),
                    std::max(1, static_cast<int>(std::lround(size.height / scale))));
  return {};
}

Status GtkPlatform::set_outer_position(std::string_view label, PhysicalPosition position) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  const double scale = window_scale(w->window);
  // Example: x 300 at scale 1.5 gives 200 GTK units.
  const int x = static_cast<int>(std::lround(position.x / scale));
  const int y = static_cast<int>(std::lround(position.y / scale));
  gtk_window_move(w->window, x, y);
  GdkWindow* gw = gdk_of(*w);
  // An unmapped window is also moved through GDK, because GTK applies the position only on map.
  // This matches create_window.
  if (gw && !gtk_widget_get_mapped(GTK_WIDGET(w->window))) gdk_window_move(gw, x, y);
  return {};
}

Status GtkPlatform::start_dragging(std::string_view label) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w->window));
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return fail("no pointer device");
  int x = 0, y = 0;
  // The pointer's position on the screen, as the drag's starting point for button 1.
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // Callers check that the primary button is still down: a move loop started after the
  // release leaves the window stuck to the pointer under some window managers.
  gtk_window_begin_move_drag(w->window, 1, x, y, gtk_get_current_event_time());
  return {};
}

// Three cases. With neither flag set, the shape is reset and the whole window takes input. When
// cursor events are ignored, the region stays empty and no input is taken. Otherwise the region is
// the union of the input rectangles. Without a realized window, nothing happens.
void GtkPlatform::apply_input_shape(NativeWindow& w) {
  GdkWindow* gw = gdk_of(w);
  if (!gw) return;
  if (!w.ignore_cursor_events && !w.input_region) {
    gdk_window_input_shape_combine_region(gw, nullptr, 0, 0);
    return;
  }
  cairo_region_t* region = cairo_region_create();
  if (!w.ignore_cursor_events) {
    // GDK takes the shape in its own units (physical pixels divided by the window's integer
    // scale): round outward, so that no pixel of the region is lost.
    const int scale = std::max(1, gdk_window_get_scale_factor(gw));
    for (const PhysicalRect& r : *w.input_region) {
      // Rectangles with no area add nothing. Right and bottom are summed in 64 bits, so x plus
      // width cannot overflow.
      if (r.width == 0 || r.height == 0) continue;
      const int64_t right = static_cast<int64_t>(r.x) + r.width;
      const int64_t bottom = static_cast<int64_t>(r.y) + r.height;
      const auto down = [scale](int64_t v) {
        return static_cast<int>(std::floor(static_cast<double>(v) / scale));
      };
      const auto up = [scale](int64_t v) {
        return static_cast<int>(std::ceil(static_cast<double>(v) / scale));
      };
      // Example at scale 2: x 3 with width 4 gives down(3)=1 and up(7)=4, so the shape is x 1 and
      // width 3, covering physical pixels 2 to 8.
      const cairo_rectangle_int_t area{down(r.x), down(r.y), up(right) - down(r.x), up(bottom) - down(r.y)};
      cairo_region_union_rectangle(region, &area);
    }
  }
  gdk_window_input_shape_combine_region(gw, region, 0, 0);
  cairo_region_destroy(region);
}

Status GtkPlatform::set_ignore_cursor_events(std::string_view label, bool ignore) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  w->ignore_cursor_events = ignore;
  apply_input_shape(*w);
  return {};
}

Status GtkPlatform::set_input_region(std::string_view label, std::span<const PhysicalRect> rects) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  // An empty span stores an empty list. apply_input_shape then sets an empty region, so the window
  // takes no input.
  w->input_region = std::vector<PhysicalRect>(rects.begin(), rects.end());
  apply_input_shape(*w);
  return {};
}

Result<bool> GtkPlatform::is_visible(std::string_view label) const {
  return query<bool>(label, [](const NativeWindow& w) {
    // A window that has been shown but not yet mapped counts as not visible.
    return gtk_widget_get_visible(GTK_WIDGET(w.window)) && gtk_widget_get_mapped(GTK_WIDGET(w.window));
  });
}

Result<bool> GtkPlatform::is_maximized(std::string_view label) const {
  return query<bool>(label, [](const NativeWindow& w) { return gtk_window_is_maximized(w.window) != FALSE; });
}

Result<bool> GtkPlatform::is_minimized(std::string_view label) const {
  return query<bool>(label, [](const NativeWindow& w) {
    GdkWindow* gw = gdk_of(w);
    // Reports false when the window is not realized, because there is no state to read.
    return gw && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  });
}

Result<bool> GtkPlatform::is_fullscreen(std::string_view label) const {
  return query<bool>(label, [](const NativeWindow& w) {
    GdkWindow* gw = gdk_of(w);
    return gw && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  });
}

Result<bool> GtkPlatform::is_decorated(std::string_view label) const {
  return query<bool>(label,
                     [](const NativeWindow& w) { return gtk_window_get_decorated(w.window) != FALSE; });
}

Result<PhysicalPosition> GtkPlatform::inner_position(std::string_view label) const {
  return query<PhysicalPosition>(label, [&label](const NativeWindow& w) -> Result<PhysicalPosition> {
    // This query fails for a window that is not realized, while most of the other queries fall
    // back to a default.
    GdkWindow* gw = gdk_of(w);
    if (!gw) return fail("window not realized: " + std::string(label));
    int x = 0, y = 0;
    gdk_window_get_origin(gw, &x, &y);
    // Multiplies by GDK's integer scale factor, not by window_scale as the other position queries
    // do.
    const int scale = gdk_window_get_scale_factor(gw);
    return PhysicalPosition{x * scale, y * scale};
  });
}

Result<PhysicalSize> GtkPlatform::inner_size(std::string_view label) const {
  return query<PhysicalSize>(label, [](const NativeWindow& w) { return inner_size_of(w); });
}

Result<PhysicalPosition> GtkPlatform::outer_position(std::string_view label) const {
  return query<PhysicalPosition>(label, [](const NativeWindow& w) { return outer_position_of(w); });
}

Result<double> GtkPlatform::scale_factor(std::string_view label) const {
  return query<double>(label, [](const NativeWindow& w) { return window_scale(w.window); });
}

}  // namespace zunri::platform::gtk
