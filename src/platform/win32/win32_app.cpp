// The event loop, the UI-thread queue and the ways the process ends.

// clang-format off
#include <windows.h>  // first: the others build on it
#include <objbase.h>
#include <shellapi.h>
// clang-format on

#include <chrono>
#include <cstdio>

#include "platform/ui_thread_calls.h"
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

Error not_found(std::string_view label) {
  return fail("window not found: " + std::string(label));
}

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
    : options_(std::move(options)),
      ui_thread_(std::this_thread::get_id()),
      dispatch_window_(dispatch_window) {}

Win32Platform::~Win32Platform() {
  {
    std::lock_guard lock(queue_mutex_);
    loop_state_ = LoopState::Ended;
    queue_.clear();
  }
  release_all();
  if (dispatch_window_) {
    SetWindowLongPtrW(dispatch_window_, GWLP_USERDATA, 0);
    DestroyWindow(dispatch_window_);
  }
}

bool Win32Platform::is_ui_thread() const {
  return std::this_thread::get_id() == ui_thread_;
}

int Win32Platform::run(std::function<void()> on_ready) {
  {
    std::lock_guard lock(queue_mutex_);
    if (loop_state_ == LoopState::Ended) return exit_code_;
    loop_state_ = LoopState::Running;
    // Without a runtime the user is told so and sees nothing else: no window, no tray icon.
    if (options_.web_views && !web_view_runtime_present()) on_ready = [this] { web_view_runtime_missing(); };
    // on_ready goes first, ahead of anything posted from other threads meanwhile.
    queue_.push_front(std::move(on_ready));
    if (!drain_posted_) drain_posted_ = PostMessageW(dispatch_window_, kDrainMessage, 0, 0) != 0;
  }

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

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
  // Moves and sizes still inside a move loop are reported first, for the final exit event.
  for (const std::string& label : window_labels()) {
    if (NativeWindow* w = find(label); w && w->in_size_move) {
      w->in_size_move = false;
      report_geometry(*w);
    }
  }
  // The final exit event, while the remaining windows still exist.
  for (size_t i = 0; i < exit_listeners_.size(); ++i) exit_listeners_[i]();
  return code;
}

void Win32Platform::add_exit_listener(std::function<void()> listener) {
  exit_listeners_.push_back(std::move(listener));
}

bool Win32Platform::request_exit(int code) {
  {
    std::lock_guard lock(queue_mutex_);
    if (loop_state_ == LoopState::Ended) return false;
    exit_code_ = code;
  }
  return post([] { PostQuitMessage(0); });
}

void Win32Platform::cleanup_before_exit() {
  if (cleaned_up_.exchange(true)) return;
  if (is_ui_thread()) {
    release_all();
    return;
  }
  // Let the UI thread release what it owns, but never hang the exit on a busy loop.
  post_and_wait_at_most([this](std::function<void()> task) { return post(std::move(task)); },
                        [this] { release_all(); }, std::chrono::seconds(2));
}

void Win32Platform::exit_now(int code) {
  cleanup_before_exit();
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(code));
}

bool Win32Platform::post(std::function<void()> task) {
  std::lock_guard lock(queue_mutex_);
  if (loop_state_ == LoopState::Ended) return false;
  queue_.push_back(std::move(task));
  if (!drain_posted_) {
    if (!PostMessageW(dispatch_window_, kDrainMessage, 0, 0)) {
      queue_.pop_back();  // the thread's message queue is full or gone
      return false;
    }
    drain_posted_ = true;
  }
  return true;
}

void Win32Platform::drain_one() {
  // One task per message: a task that enters a modal loop (a drag, a menu) leaves the next
  // drain message to that loop, so queued work never waits for the modal loop to end.
  std::function<void()> task;
  {
    std::lock_guard lock(queue_mutex_);
    drain_posted_ = false;
    if (queue_.empty()) return;
    task = std::move(queue_.front());
    queue_.pop_front();
    if (!queue_.empty()) drain_posted_ = PostMessageW(dispatch_window_, kDrainMessage, 0, 0) != 0;
  }
  if (task) task();
}

bool Win32Platform::run_on_ui(std::function<void()> task) {
  if (is_ui_thread()) {
    task();
    return true;
  }
  return post_and_wait([this](std::function<void()> queued) { return post(std::move(queued)); },
                       std::move(task));
}

void Win32Platform::release_all() {
  tearing_down_ = true;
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
