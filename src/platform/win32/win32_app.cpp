// The event loop, the UI-thread queue and the ways the process ends.

// clang-format off
#include <windows.h>  // first: the others build on it
#include <objbase.h>
#include <shellapi.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/win32/win32_backend.h"

namespace zunri::platform::win32 {
namespace {

constexpr wchar_t kDispatchClass[] = L"ZunriDispatch";

LRESULT CALLBACK dispatch_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* platform = reinterpret_cast<Win32Platform*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (platform && message == kDrainMessage) {
    platform->drain_one();
    return 0;
  }
  if (platform && message == WM_TIMER) {
    platform->run_timer(static_cast<UINT_PTR>(wparam));
    return 0;
  }
  if (message == kShowDialogMessage) {
    std::unique_ptr<DialogRequest> request(reinterpret_cast<DialogRequest*>(lparam));
    if (platform) platform->run_dialog(std::move(request));
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Per-monitor DPI awareness, set at run time: the best the system offers (wine 8 has no
// version 2 of the per-monitor mode).
void become_dpi_aware() {
  if (SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return;
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
}

}  // namespace

Result<std::unique_ptr<Platform>> make_win32_platform(const Win32PlatformOptions& options) {
  become_dpi_aware();
  // The UI thread is a single-threaded COM apartment (the shell and the web views need one).
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(com) && com != RPC_E_CHANGED_MODE) return fail("cannot initialize COM on the UI thread");
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = dispatch_proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kDispatchClass;
  if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail("cannot register the dispatch window class");
  }
  HWND dispatch = CreateWindowExW(0, kDispatchClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
  if (!dispatch) return fail("cannot create the dispatch window");
  auto platform = std::make_unique<Win32Platform>(options, dispatch);
  SetWindowLongPtrW(dispatch, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(platform.get()));
  return std::unique_ptr<Platform>(std::move(platform));
}

Win32Platform::Win32Platform(Win32PlatformOptions options, HWND dispatch_window)
    : BackendCore(UiTaskQueue::Drain::One), options_(std::move(options)), dispatch_window_(dispatch_window) {}

Win32Platform::~Win32Platform() {
  loop_.end();
  tear_down();
  if (dispatch_window_) {
    SetWindowLongPtrW(dispatch_window_, GWLP_USERDATA, 0);
    DestroyWindow(dispatch_window_);
  }
}

int Win32Platform::run(std::function<void()> on_ready) {
  // Without a runtime the user is told so and sees nothing else: no window, no tray icon.
  if (options_.web_views && !web_view_runtime_present()) on_ready = [this] { web_view_runtime_missing(); };
  // on_ready goes first, ahead of anything posted from other threads meanwhile.
  if (!loop_.start(std::move(on_ready))) return loop_.exit_code();

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  const int code = loop_.end();
  // Moves and sizes still inside a move loop are reported first, for the final exit event.
  for (const std::string& label : window_labels()) {
    if (NativeWindow* w = find(label); w && w->in_size_move) {
      w->in_size_move = false;
      report_geometry(*w);
    }
  }
  // The final exit event, while the remaining windows still exist.
  events_.emit_exit();
  return code;
}

void Win32Platform::quit_loop() {
  PostQuitMessage(0);
}

void Win32Platform::exit_now(int code) {
  cleanup_before_exit();
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(code));
}

bool Win32Platform::wake_loop() {
  // False when the thread's message queue is full or gone: the task is not queued.
  return PostMessageW(dispatch_window_, kDrainMessage, 0, 0) != 0;
}

bool Win32Platform::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  if (loop_.ended()) return false;
  const UINT_PTR id = next_timer_++;
  const auto ms =
      static_cast<UINT>(std::max<std::chrono::milliseconds::rep>(USER_TIMER_MINIMUM, delay.count()));
  if (!SetTimer(dispatch_window_, id, ms, nullptr)) return false;
  timers_.emplace(id, std::move(task));
  return true;
}

void Win32Platform::run_timer(UINT_PTR id) {
  KillTimer(dispatch_window_, id);
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  std::function<void()> task = std::move(it->second);
  timers_.erase(it);
  if (task) task();
}

void Win32Platform::release_all() {
  std::vector<HWND> windows;
  for (auto& [label, window] : windows_) windows.push_back(window->hwnd);
  for (HWND window : windows) DestroyWindow(window);  // each destroy removes its record
  for (auto& tray : trays_) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = tray->window;
    data.uID = tray->icon_id;
    Shell_NotifyIconW(NIM_DELETE, &data);
    if (tray->menu) DestroyMenu(tray->menu);
    if (tray->window) {
      SetWindowLongPtrW(tray->window, GWLP_USERDATA, 0);
      DestroyWindow(tray->window);
    }
    if (tray->icon) DestroyIcon(tray->icon);
  }
  trays_.clear();
}

}  // namespace zunri::platform::win32
