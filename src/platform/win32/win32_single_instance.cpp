// One instance per user session on Windows: a named mutex marks the first instance; a
// top-level window of no size, found by class and title, receives a later launch's handoff
// as WM_COPYDATA. Top-level rather than message-only, because FindWindowW does not find
// message-only windows.

#include <windows.h>

#include "platform/process_info.h"
#include "platform/single_instance.h"
#include "support/windows_text.h"

namespace zunri::platform {
namespace {

// What the message window holds as its user data.
struct ReceiverRecord {
  HandoffReceiver receiver;
};

LRESULT CALLBACK receiver_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      return 0;
    }
    case WM_COPYDATA: {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      auto* record = reinterpret_cast<ReceiverRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (data && record && record->receiver) {
        HandoffMessage handed;
        handed.kind = static_cast<uint64_t>(data->dwData);
        // A null payload counts as no bytes. Which values are handoffs, and how they are
        // read, is the receiver's business; every message is answered 1.
        if (data->lpData && data->cbData > 0) {
          handed.payload.assign(static_cast<const char*>(data->lpData), data->cbData);
        }
        record->receiver(handed);
      }
      return 1;
    }
    case WM_DESTROY:
      // The record belongs to the single-instance object, which lets go of it after this.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

class Win32SingleInstance final : public SingleInstance {
 public:
  explicit Win32SingleInstance(std::string_view identifier) {
    const SingleInstanceNames names = single_instance_names(identifier);
    window_class_ = support::widen(names.window_class);
    window_title_ = support::widen(names.window_title);
    mutex_name_ = support::widen(names.mutex);
  }
  ~Win32SingleInstance() override { release(); }

  bool acquire() override {
    if (mutex_) return true;
    HANDLE mutex = CreateMutexW(nullptr, TRUE, mutex_name_.c_str());
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
      if (mutex) CloseHandle(mutex);
      return false;
    }
    mutex_ = mutex;  // null when creation failed: still the first instance, without a lock
    owner_ = true;
    return true;
  }

  Status listen(HandoffReceiver receiver) override {
    if (!owner_) return fail("the single-instance lock is not held");
    if (window_) return fail("already listening");
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;  // 80 bytes
    window_class.lpfnWndProc = receiver_proc;
    window_class.hInstance = module;
    window_class.lpszClassName = window_class_.c_str();
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      return fail("cannot register the single-instance window class: " +
                  support::windows_error_text(GetLastError()));
    }
    record_ = std::make_unique<ReceiverRecord>(ReceiverRecord{std::move(receiver)});
    constexpr DWORD kExStyle = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT;
    HWND window = CreateWindowExW(kExStyle, window_class_.c_str(), window_title_.c_str(), 0, 0, 0, 0, 0,
                                  nullptr, nullptr, module, record_.get());
    if (!window) {
      record_.reset();
      return fail("cannot create the single-instance window: " + support::windows_error_text(GetLastError()));
    }
    // A top-level window of no size that takes no input and shows in no task bar.
    SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
    window_ = window;
    return {};
  }

  SendOutcome send(const HandoffMessage& message, std::chrono::milliseconds timeout) override {
    HWND receiver = FindWindowW(window_class_.c_str(), window_title_.c_str());
    if (!receiver) return SendOutcome::NoReceiver;
    DWORD process = 0;
    GetWindowThreadProcessId(receiver, &process);
    // The running instance is about to bring its window forward; let it take the foreground.
    if (process != 0) AllowSetForegroundWindow(process);
    COPYDATASTRUCT data{};
    data.dwData = static_cast<ULONG_PTR>(message.kind);
    data.cbData = static_cast<DWORD>(message.payload.size());
    data.lpData = message.payload.empty() ? nullptr : const_cast<char*>(message.payload.data());
    const LRESULT sent = SendMessageTimeoutW(receiver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                             SMTO_NORMAL, static_cast<UINT>(timeout.count()), nullptr);
    return sent ? SendOutcome::Delivered : SendOutcome::NoAnswer;
  }

  void release() override {
    if (mutex_) {
      ReleaseMutex(mutex_);
      CloseHandle(mutex_);
      mutex_ = nullptr;
    }
    owner_ = false;
    if (window_) {
      DestroyWindow(window_);
      window_ = nullptr;
    }
    record_.reset();
  }

  std::string current_directory() const override {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return {};
    std::wstring buffer(needed, L'\0');
    const DWORD length = GetCurrentDirectoryW(needed, buffer.data());
    if (length == 0 || length >= needed) return {};
    return support::narrow(std::wstring_view(buffer.data(), length));
  }

  std::vector<std::string> command_line() const override { return process_arguments(); }

 private:
  std::wstring window_class_;
  std::wstring window_title_;
  std::wstring mutex_name_;
  // The thread that made them (the UI thread) owns all below.
  HANDLE mutex_ = nullptr;
  bool owner_ = false;  // first instance (with or without a mutex handle)
  HWND window_ = nullptr;
  std::unique_ptr<ReceiverRecord> record_;
};

}  // namespace

std::unique_ptr<SingleInstance> make_single_instance(std::string_view identifier) {
  return std::make_unique<Win32SingleInstance>(identifier);
}

}  // namespace zunri::platform
