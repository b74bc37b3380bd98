// The native message box: a task dialog with custom buttons, answered asynchronously.

// clang-format off
#include <windows.h>  // first: the others build on it
#include <commctrl.h>
// clang-format on

#include "platform/win32/win32_backend.h"
#include "support/windows_text.h"

namespace zunri::platform::win32 {
namespace {

// Button ids: the index plus this base, clear of IDOK/IDCANCEL and the other common ids.
constexpr int kFirstButtonId = 100;

// Escape reaches a dialog as the cancel command. Some implementations of the common controls
// (wine's) drop that command when the dialog has no cancel button of its own, although
// cancellation is allowed; closing the dialog is the road every implementation honours. The
// empty message after it wakes a modal loop that would otherwise notice the end only with
// the next input.
LRESULT CALLBACK escape_closes(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) {
  if (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL && lparam == 0) {
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    PostMessageW(dialog, WM_NULL, 0, 0);
    return 0;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(dialog, escape_closes, 0);
  return DefSubclassProc(dialog, message, wparam, lparam);
}

HRESULT CALLBACK on_dialog_notification(HWND dialog, UINT notification, WPARAM, LPARAM, LONG_PTR) {
  if (notification == TDN_CREATED) SetWindowSubclass(dialog, escape_closes, 0, 0);
  return S_OK;
}

}  // namespace

void Win32Platform::show_message_box(const MessageBoxOptions& options, MessageBoxAnswer answer) {
  // Shown from its own message, so the caller goes on at once and the dialog's modal loop
  // never sits inside another task.
  auto request = std::make_unique<DialogRequest>(DialogRequest{options, std::move(answer)});
  if (PostMessageW(dispatch_window_, kShowDialogMessage, 0, reinterpret_cast<LPARAM>(request.get()))) {
    request.release();  // the dispatch window owns it now
    return;
  }
  if (request->answer) request->answer(std::nullopt);
}

void Win32Platform::run_dialog(std::unique_ptr<DialogRequest> request) {
  const MessageBoxOptions& options = request->options;
  const std::wstring title = widen(options.title);
  const std::wstring message = widen(options.message);
  std::vector<std::wstring> labels;
  for (const auto& label : options.buttons) labels.push_back(widen(label));
  std::vector<TASKDIALOG_BUTTON> buttons;
  for (size_t i = 0; i < labels.size(); ++i) {
    buttons.push_back({kFirstButtonId + static_cast<int>(i), labels[i].c_str()});
  }

  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = nullptr;  // owned by no window
  config.hInstance = GetModuleHandleW(nullptr);
  // Escape and the close button answer like a box closed without a choice.
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
  config.pfCallback = on_dialog_notification;
  config.pszWindowTitle = title.c_str();
  config.pszContent = message.c_str();
  if (options.information_icon) config.pszMainIcon = TD_INFORMATION_ICON;
  if (!buttons.empty()) {
    config.cButtons = static_cast<UINT>(buttons.size());
    config.pButtons = buttons.data();
    config.nDefaultButton = kFirstButtonId;
  } else {
    config.dwCommonButtons = TDCBF_OK_BUTTON;
  }

  int pressed = 0;
  const HRESULT shown = TaskDialogIndirect(&config, &pressed, nullptr, nullptr);
  std::optional<size_t> choice;
  if (SUCCEEDED(shown) && pressed >= kFirstButtonId &&
      pressed < kFirstButtonId + static_cast<int>(buttons.size())) {
    choice = static_cast<size_t>(pressed - kFirstButtonId);
  } else if (SUCCEEDED(shown) && buttons.empty() && pressed == IDOK) {
    choice = 0;
  }
  if (request->answer) request->answer(choice);
}

}  // namespace zunri::platform::win32
