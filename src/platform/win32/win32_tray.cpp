// The tray icon: a notification-area icon owned by a hidden window, which receives its mouse
// messages; the menu opens on a right-button release.

// clang-format off
#include <windows.h>  // first: the others build on it
#include <shellapi.h>
// clang-format on

#include "platform/win32/win32_backend.h"
#include "support/windows_text.h"

namespace zunri::platform::win32 {
namespace {

constexpr wchar_t kTrayClass[] = L"ZunriTray";

// Sent to every top-level window when the taskbar is created again (explorer restarted).
UINT taskbar_created_message() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

LRESULT CALLBACK tray_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* tray = reinterpret_cast<TrayEntry*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (tray && message == kTrayCallbackMessage) {
    tray->owner->tray_callback(*tray, static_cast<UINT>(LOWORD(lparam)));
    return 0;
  }
  if (tray && message == taskbar_created_message()) {
    tray->owner->restore_trays();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

NOTIFYICONDATAW icon_data(const TrayEntry& tray) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = tray.window;
  data.uID = tray.icon_id;
  data.uFlags = NIF_MESSAGE | NIF_TIP;
  data.uCallbackMessage = kTrayCallbackMessage;
  if (tray.icon) {
    data.uFlags |= NIF_ICON;
    data.hIcon = tray.icon;
  }
  const std::wstring tip = widen(tray.options.tooltip);
  wcsncpy(data.szTip, tip.c_str(), std::size(data.szTip) - 1);
  return data;
}

}  // namespace

Status Win32Platform::create_tray(const TrayOptions& options) {
  static const bool registered = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = tray_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kTrayClass;
    return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  if (!registered) return fail("cannot register the tray window class");

  auto tray = std::make_unique<TrayEntry>();
  tray->owner = this;
  tray->options = options;
  tray->icon_id = static_cast<UINT>(trays_.size() + 1);
  // Top-level (not message-only): the menu needs a window that can take the foreground.
  tray->window = CreateWindowExW(WS_EX_TOOLWINDOW, kTrayClass, widen(options.id).c_str(), WS_POPUP, 0, 0, 0,
                                 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!tray->window) return fail("cannot create the tray window: " + windows_error_text(GetLastError()));
  SetWindowLongPtrW(tray->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(tray.get()));
  if (!options.menu.empty()) {
    tray->menu = CreatePopupMenu();
    if (!tray->menu) {
      DestroyWindow(tray->window);
      return fail("cannot create the tray menu");
    }
    for (size_t i = 0; i < options.menu.size(); ++i) {
      // Item ids are 1-based indexes: TrackPopupMenu answers 0 for "nothing chosen".
      if (!AppendMenuW(tray->menu, MF_STRING, i + 1, widen(options.menu[i].label).c_str())) {
        DestroyMenu(tray->menu);
        DestroyWindow(tray->window);
        return fail("cannot add the tray menu item `" + options.menu[i].id + "`");
      }
    }
  }
  if (options.with_default_icon) {
    tray->icon = default_icon(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
  }
  NOTIFYICONDATAW data = icon_data(*tray);
  if (!Shell_NotifyIconW(NIM_ADD, &data)) {
    if (tray->menu) DestroyMenu(tray->menu);
    if (tray->icon) DestroyIcon(tray->icon);
    DestroyWindow(tray->window);
    return fail("cannot add the tray icon");
  }
  trays_.push_back(std::move(tray));
  return {};
}

void Win32Platform::restore_trays() {
  for (auto& tray : trays_) {
    NOTIFYICONDATAW data = icon_data(*tray);
    Shell_NotifyIconW(NIM_ADD, &data);
  }
}

void Win32Platform::tray_callback(TrayEntry& tray, UINT mouse_message) {
  // What each mouse message of the icon reports. A double click arrives in place of the
  // second press: it is a press followed by the double-click event.
  struct Meaning {
    UINT message;
    TrayEventKind kind;
    MouseButton button;
    ButtonState state;
    bool double_click;
  };
  static constexpr Meaning kMeanings[] = {
      {WM_LBUTTONDOWN, TrayEventKind::Click, MouseButton::Left, ButtonState::Down, false},
      {WM_LBUTTONUP, TrayEventKind::Click, MouseButton::Left, ButtonState::Up, false},
      {WM_LBUTTONDBLCLK, TrayEventKind::Click, MouseButton::Left, ButtonState::Down, true},
      {WM_RBUTTONDOWN, TrayEventKind::Click, MouseButton::Right, ButtonState::Down, false},
      {WM_RBUTTONUP, TrayEventKind::Click, MouseButton::Right, ButtonState::Up, false},
      {WM_RBUTTONDBLCLK, TrayEventKind::Click, MouseButton::Right, ButtonState::Down, true},
      {WM_MBUTTONDOWN, TrayEventKind::Click, MouseButton::Middle, ButtonState::Down, false},
      {WM_MBUTTONUP, TrayEventKind::Click, MouseButton::Middle, ButtonState::Up, false},
      {WM_MBUTTONDBLCLK, TrayEventKind::Click, MouseButton::Middle, ButtonState::Down, true},
      {WM_MOUSEMOVE, TrayEventKind::Move, MouseButton::Left, ButtonState::Up, false},
  };
  const Meaning* meaning = nullptr;
  for (const Meaning& m : kMeanings) {
    if (m.message == mouse_message) meaning = &m;
  }
  if (!meaning) return;
  const TrayEvent event{meaning->kind, meaning->button, meaning->state};
  // A handler may end the application, which releases the tray entry: keep what is needed.
  const HWND window = tray.window;
  const HMENU menu = tray.menu;
  const auto on_event = tray.options.on_event;
  const auto on_menu = tray.options.on_menu;
  const auto items = tray.options.menu;
  if (on_event) {
    on_event(event);
    if (meaning->double_click)
      on_event(TrayEvent{TrayEventKind::DoubleClick, event.button, ButtonState::Down});
  }
  if (mouse_message != WM_RBUTTONUP || !menu) return;
  // The menu opens where the right button was released. Foreground first, and a message
  // after it, or the menu does not close when the user clicks elsewhere.
  POINT cursor{};
  GetCursorPos(&cursor);
  SetForegroundWindow(window);
  const UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                                       cursor.x, cursor.y, 0, window, nullptr));
  PostMessageW(window, WM_NULL, 0, 0);
  if (chosen >= 1 && chosen <= items.size() && on_menu) on_menu(items[chosen - 1].id);
}

}  // namespace zunri::platform::win32
