// Windows: creation with every option, their events, requests and queries.

// clang-format off
#include <windows.h>  // first: the others build on it
#include <shellscalingapi.h>
// clang-format on

#include <cmath>

#include "platform/win32/win32_backend.h"
#include "support/windows_text.h"

namespace zunri::platform::win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"ZunriWindow";
constexpr double kDefaultWidth = 800;
constexpr double kDefaultHeight = 600;

DWORD style_for(bool decorated, bool resizable) {
  if (decorated) {
    DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    if (!resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
    return style;
  }
  // No frame at all; the system menu and minimize box keep the taskbar's minimize working.
  return WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
}

int rounded(double value) {
  return static_cast<int>(std::lround(value));
}

// The outer size for a client area of `client` physical pixels, at the window's DPI.
SIZE outer_size_for(HWND hwnd, int client_width, int client_height) {
  RECT rect{0, 0, client_width, client_height};
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  const DWORD ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
  AdjustWindowRectExForDpi(&rect, style, FALSE, ex_style, GetDpiForWindow(hwnd));
  return {rect.right - rect.left, rect.bottom - rect.top};
}

PhysicalPosition outer_position_of(HWND hwnd) {
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  return {rect.left, rect.top};
}

PhysicalSize inner_size_of(HWND hwnd) {
  RECT rect{};
  GetClientRect(hwnd, &rect);
  return {static_cast<uint32_t>(std::max<LONG>(0, rect.right)),
          static_cast<uint32_t>(std::max<LONG>(0, rect.bottom))};
}

// A logical screen point in physical pixels, at the scale of the monitor whose logical area
// holds it (the primary monitor's when none does).
POINT physical_point(LogicalPosition position) {
  struct Search {
    LogicalPosition point;
    double scale = 0;
  } search{position, 0};
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR monitor, HDC, LPRECT area, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        UINT dpi_x = 96, dpi_y = 96;
        if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))) dpi_x = 96;
        const double scale = scale_of(dpi_x);
        if (s->point.x >= area->left / scale && s->point.x < area->right / scale &&
            s->point.y >= area->top / scale && s->point.y < area->bottom / scale) {
          s->scale = scale;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  if (search.scale == 0) {
    UINT dpi_x = 96, dpi_y = 96;
    HMONITOR primary = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (FAILED(GetDpiForMonitor(primary, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))) dpi_x = 96;
    search.scale = scale_of(dpi_x);
  }
  return {rounded(position.x * search.scale), rounded(position.y * search.scale)};
}

// The mouse passes through the whole window when asked to, and through a transparent window
// whose input region is empty: its surface is clear everywhere then, and WS_EX_TRANSPARENT
// makes sure (a layered window clear all over has been seen to keep the clicks).
void apply_pass_through(NativeWindow& w, HWND hwnd) {
  const bool pass = w.ignore_cursor_events || (w.transparent && w.input_region.empty());
  LONG_PTR ex_style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  if (pass) {
    // The system lets the mouse through a window only when it is layered and transparent.
    if (!(ex_style & WS_EX_LAYERED)) {
      ex_style |= WS_EX_LAYERED;
      w.layered_for_pass_through = true;
    }
    ex_style |= WS_EX_TRANSPARENT;
  } else {
    ex_style &= ~static_cast<LONG_PTR>(WS_EX_TRANSPARENT);
    if (w.layered_for_pass_through) {
      ex_style &= ~static_cast<LONG_PTR>(WS_EX_LAYERED);
      w.layered_for_pass_through = false;
    }
  }
  if (ex_style != GetWindowLongPtrW(hwnd, GWL_EXSTYLE)) SetWindowLongPtrW(hwnd, GWL_EXSTYLE, ex_style);
  if (w.layered_for_pass_through) SetLayeredWindowAttributes(hwnd, 0, 255, LWA_ALPHA);
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  auto* w = reinterpret_cast<NativeWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!w) return DefWindowProcW(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_GETMINMAXINFO:
      if (w->min_inner_size) {
        const double scale = scale_of(GetDpiForWindow(hwnd));
        const SIZE outer = outer_size_for(hwnd, rounded(w->min_inner_size->width * scale),
                                          rounded(w->min_inner_size->height * scale));
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        info->ptMinTrackSize = {outer.cx, outer.cy};
        return 0;
      }
      break;
    case WM_DPICHANGED: {
      // Keep the logical size when the window moves to a monitor of another scale.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      // Physical regions (the buddy's input region) are computed again at the new scale.
      if (w->reporting) w->owner->emit({WindowEventKind::ScaleChanged, w->label, {}, {}, nullptr});
      return 0;
    }
    case WM_ERASEBKGND:
      if (w->transparent) return 1;  // nothing of its own to paint: what shows is the page's
      break;
    case WM_SIZE:
      // A layered surface keeps the size it was painted at: a new size needs it painted anew,
      // or the part that takes the mouse would stay where the first size put it.
      if (w->transparent) paint_input_surface(hwnd, w->input_region);
      [[fallthrough]];
    case WM_MOVE:
      // The web view fills the client area (and is told where its window went).
      w->owner->web_view_geometry_changed(*w, IsIconic(hwnd) != FALSE);
      w->owner->report_geometry(*w);
      break;
    case WM_SETFOCUS:
      w->owner->web_view_focus(*w);
      break;
    case WM_ENTERSIZEMOVE:
      w->in_size_move = true;
      break;
    case WM_EXITSIZEMOVE:
      w->in_size_move = false;
      w->owner->report_geometry(*w);
      break;
    case WM_ACTIVATE:
      if (w->reporting) {
        const bool active = LOWORD(wparam) != WA_INACTIVE;
        w->owner->emit(
            {active ? WindowEventKind::Focused : WindowEventKind::Unfocused, w->label, {}, {}, nullptr});
      }
      break;
    case WM_CLOSE:
      // The close button, Alt+F4 and `close` all come here; a listener may keep the window.
      if (!w->owner->emit({WindowEventKind::CloseRequested, w->label, {}, {}, nullptr})) DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      w->owner->window_destroyed(*w);  // w is gone from here on
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

bool register_window_class() {
  static const bool registered = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hIcon = default_icon(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    window_class.hIconSm = default_icon(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = kWindowClass;
    return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

}  // namespace

void Win32Platform::report_geometry(NativeWindow& w) {
  // A minimized window sits at a parking place, not where the user left it.
  if (!w.reporting || w.in_size_move || IsIconic(w.hwnd)) return;
  const std::string label = w.label;
  const PhysicalPosition position = outer_position_of(w.hwnd);
  const PhysicalSize size = inner_size_of(w.hwnd);
  const bool moved = w.last_position != position;
  const bool resized = w.last_size != size;
  w.last_position = position;
  w.last_size = size;
  if (moved) emit({WindowEventKind::Moved, label, position, {}, nullptr});
  // A listener of the move may have closed the window.
  if (resized && find(label)) emit({WindowEventKind::Resized, label, {}, size, nullptr});
}

void Win32Platform::window_destroyed(NativeWindow& w) {
  const std::string label = w.label;
  forget_window(label, &w);  // w is gone from here on
}

Status Win32Platform::create_window(const WindowOptions& options) {
  auto fresh = new_window_record(options);
  if (!fresh) return fail(fresh.error());
  if (!register_window_class()) return fail("cannot register the window class");
  auto record = std::move(*fresh);
  NativeWindow& w = *record;
  w.min_inner_size = options.min_inner_size;
  w.transparent = options.transparent;
  w.resizable = options.resizable;
  w.activates = options.focused;

  DWORD ex_style = 0;
  if (options.transparent) ex_style |= WS_EX_LAYERED;
  if (options.always_on_top) ex_style |= WS_EX_TOPMOST;
  if (options.skip_taskbar) ex_style |= WS_EX_TOOLWINDOW;
  if (!options.focused) ex_style |= WS_EX_NOACTIVATE;
  const DWORD style = style_for(options.decorations, options.resizable);
  POINT corner{CW_USEDEFAULT, CW_USEDEFAULT};
  if (options.position) corner = physical_point(*options.position);
  if (!options.decorations && !options.position) corner = {0, 0};  // popups have no default place

  HWND hwnd = CreateWindowExW(ex_style, kWindowClass, widen(options.title).c_str(), style, corner.x, corner.y,
                              CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), &w);
  if (!hwnd)
    return fail("cannot create the window `" + options.label + "`: " + windows_error_text(GetLastError()));
  w.hwnd = hwnd;
  // A transparent window starts clear all over (the desktop shows, every click falls through)
  // until it is given an input region; its surface is painted with each size below.
  if (options.transparent) apply_pass_through(w, hwnd);
  // The size in the scale of the monitor the window landed on.
  const double scale = scale_of(GetDpiForWindow(hwnd));
  const LogicalSize inner = options.inner_size.value_or(LogicalSize{kDefaultWidth, kDefaultHeight});
  const SIZE outer = outer_size_for(hwnd, rounded(inner.width * scale), rounded(inner.height * scale));
  SetWindowPos(hwnd, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (options.transparent) paint_input_surface(hwnd, w.input_region);  // also when the size was right

  windows_.emplace(options.label, std::move(record));
  // Its web view comes once the shared environment is ready; until then what it is asked waits.
  attach_web_view(w, options);
  // From here on moves and sizes are events; the geometry so far is the starting point.
  w.last_position = outer_position_of(hwnd);
  w.last_size = inner_size_of(hwnd);
  w.reporting = true;

  events_.emit_created(options.label);
  NativeWindow* created = find(options.label);
  if (created && options.visible) {
    if (options.focused) {
      ShowWindow(created->hwnd, SW_SHOW);
      SetForegroundWindow(created->hwnd);
    } else {
      ShowWindow(created->hwnd, SW_SHOWNOACTIVATE);
    }
  }
  return {};
}

Status Win32Platform::show(std::string_view label) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  if (w->maximize_when_shown) {
    w->maximize_when_shown = false;
    ShowWindow(w->hwnd, SW_SHOWMAXIMIZED);
    return {};
  }
  // A window that never activates is shown without taking the foreground.
  ShowWindow(w->hwnd, w->activates ? SW_SHOW : SW_SHOWNOACTIVATE);
  return {};
}

Status Win32Platform::hide(std::string_view label) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  ShowWindow(w->hwnd, SW_HIDE);
  return {};
}

Status Win32Platform::close(std::string_view label) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  // The same road as the close button: listeners may still keep the window.
  PostMessageW(w->hwnd, WM_CLOSE, 0, 0);
  return {};
}

Status Win32Platform::unminimize(std::string_view label) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  if (IsIconic(w->hwnd)) ShowWindow(w->hwnd, w->activates ? SW_RESTORE : SW_SHOWNOACTIVATE);
  return {};
}

Status Win32Platform::set_focus(std::string_view label) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  if (!w->activates) return fail("the window `" + std::string(label) + "` never takes focus");
  SetForegroundWindow(w->hwnd);
  SetFocus(w->hwnd);
  return {};
}

Status Win32Platform::maximize(std::string_view label) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  // A hidden window (the main window of a background start, restored maximized) stays hidden.
  if (!IsWindowVisible(w->hwnd)) {
    w->maximize_when_shown = true;
    return {};
  }
  ShowWindow(w->hwnd, SW_MAXIMIZE);
  return {};
}

Status Win32Platform::set_fullscreen(std::string_view label, bool fullscreen) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  if (fullscreen == w->fullscreen) return {};
  if (fullscreen) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(w->hwnd, MONITOR_DEFAULTTONEAREST), &monitor)) {
      return fail("cannot read the window's monitor");
    }
    w->placement_before_fullscreen.length = sizeof(WINDOWPLACEMENT);
    GetWindowPlacement(w->hwnd, &w->placement_before_fullscreen);
    w->style_before_fullscreen = GetWindowLongPtrW(w->hwnd, GWL_STYLE);
    SetWindowLongPtrW(w->hwnd, GWL_STYLE,
                      (w->style_before_fullscreen & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW)) | WS_POPUP);
    const RECT& area = monitor.rcMonitor;
    SetWindowPos(w->hwnd, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  } else {
    SetWindowLongPtrW(w->hwnd, GWL_STYLE, w->style_before_fullscreen);
    SetWindowPlacement(w->hwnd, &w->placement_before_fullscreen);
    SetWindowPos(w->hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  w->fullscreen = fullscreen;
  return {};
}

Status Win32Platform::set_decorations(std::string_view label, bool decorations) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  const LONG_PTR visible = GetWindowLongPtrW(w->hwnd, GWL_STYLE) & WS_VISIBLE;
  SetWindowLongPtrW(w->hwnd, GWL_STYLE,
                    static_cast<LONG_PTR>(style_for(decorations, w->resizable)) | visible);
  SetWindowPos(w->hwnd, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return {};
}

Status Win32Platform::set_inner_size(std::string_view label, PhysicalSize size) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  const SIZE outer = outer_size_for(w->hwnd, static_cast<int>(size.width), static_cast<int>(size.height));
  SetWindowPos(w->hwnd, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return {};
}

Status Win32Platform::set_outer_position(std::string_view label, PhysicalPosition position) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  SetWindowPos(w->hwnd, nullptr, position.x, position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return {};
}

Status Win32Platform::start_dragging(std::string_view label) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  POINT cursor{};
  if (!GetCursorPos(&cursor)) return fail("cannot read the cursor position");
  // A left-button press on the caption at the cursor: the system's move loop takes over
  // while the button is held. Posted, so the caller does not wait for the drag to end.
  ReleaseCapture();
  PostMessageW(w->hwnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
  return {};
}

Status Win32Platform::set_input_region(std::string_view label, std::span<const PhysicalRect> rects) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  // Only a transparent window has a surface of its own to route clicks by.
  if (!w->transparent) return fail("only a transparent window takes an input region on Windows");
  w->input_region.assign(rects.begin(), rects.end());
  if (!paint_input_surface(w->hwnd, w->input_region))
    return fail("cannot paint the surface of " + std::string(label) + ": " +
                windows_error_text(GetLastError()));
  apply_pass_through(*w, w->hwnd);
  return {};
}

Status Win32Platform::set_ignore_cursor_events(std::string_view label, bool ignore) {
  NativeWindow* w = find(label);
  if (!w) return not_found(label);
  w->ignore_cursor_events = ignore;
  apply_pass_through(*w, w->hwnd);
  return {};
}

Result<bool> Win32Platform::is_visible(std::string_view label) const {
  return query<bool>(label, [](const NativeWindow& w) { return IsWindowVisible(w.hwnd) != FALSE; });
}

Result<bool> Win32Platform::is_maximized(std::string_view label) const {
  return query<bool>(
      label, [](const NativeWindow& w) { return IsZoomed(w.hwnd) != FALSE || w.maximize_when_shown; });
}

Result<bool> Win32Platform::is_minimized(std::string_view label) const {
  return query<bool>(label, [](const NativeWindow& w) { return IsIconic(w.hwnd) != FALSE; });
}

Result<bool> Win32Platform::is_fullscreen(std::string_view label) const {
  return query<bool>(label, [](const NativeWindow& w) { return w.fullscreen; });
}

Result<bool> Win32Platform::is_decorated(std::string_view label) const {
  return query<bool>(label, [](const NativeWindow& w) {
    return (GetWindowLongPtrW(w.hwnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
  });
}

Result<PhysicalPosition> Win32Platform::inner_position(std::string_view label) const {
  return query<PhysicalPosition>(label, [&label](const NativeWindow& w) -> Result<PhysicalPosition> {
    POINT corner{0, 0};
    if (!ClientToScreen(w.hwnd, &corner))
      return fail("cannot read the client corner of " + std::string(label));
    return PhysicalPosition{corner.x, corner.y};
  });
}

Result<PhysicalSize> Win32Platform::inner_size(std::string_view label) const {
  return query<PhysicalSize>(label, [](const NativeWindow& w) { return inner_size_of(w.hwnd); });
}

Result<PhysicalPosition> Win32Platform::outer_position(std::string_view label) const {
  return query<PhysicalPosition>(label, [](const NativeWindow& w) { return outer_position_of(w.hwnd); });
}

Result<double> Win32Platform::scale_factor(std::string_view label) const {
  return query<double>(label, [](const NativeWindow& w) { return scale_of(GetDpiForWindow(w.hwnd)); });
}

}  // namespace zunri::platform::win32
