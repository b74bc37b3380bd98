#include "runtime.h"

#include <shellapi.h>

#include <algorithm>
#include <cstdlib>

#include "support/windows_text.h"
#include "switches.h"
#include "view.h"

namespace zunri_standin {
namespace {

constexpr UINT kRunTask = WM_APP + 1;  // lParam: a heap std::function<void()> to run and delete
constexpr UINT kRunCall = WM_APP + 2;  // lParam: a std::function<void()> owned by the sender

// kRunTask owns its function and deletes it. kRunCall only calls the function, which stays owned
// by the sender blocked in SendMessageTimeoutW.
LRESULT CALLBACK queue_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunTask) {
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
    (*task)();
    return 0;
  }
  if (message == kRunCall) {
    (*reinterpret_cast<const std::function<void()>*>(lparam))();
    // Returning 1 is how run_on_ui tells a call that ran from one the default procedure answered.
    return 1;
  }
  if (message == WM_TIMER) {
    // Killed first because Windows timers repeat; this makes each post_after task one-shot.
    KillTimer(window, wparam);
    Runtime::get().run_timer(wparam);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// The host process: its id, its command line as Windows keeps it and that line split into
// arguments by the system's own rule (what a program that relaunches itself must keep).
nlohmann::json host_process() {
  const wchar_t* line = GetCommandLineW();
  nlohmann::json argv = nlohmann::json::array();
  int count = 0;
  // The split array is one LocalAlloc block freed with LocalFree. If splitting fails, argv stays
  // an empty array.
  if (LPWSTR* split = CommandLineToArgvW(line, &count)) {
    for (int i = 0; i < count; ++i) argv.push_back(zunri::support::narrow(split[i]));
    LocalFree(split);
  }
  return {{"pid", GetCurrentProcessId()}, {"command_line", zunri::support::narrow(line)}, {"argv", argv}};
}

}  // namespace

Runtime& Runtime::get() {
  static Runtime runtime;
  return runtime;
}

void Runtime::attach_to_thread() {
  // A later call, from any thread, keeps the first queue and the first UI thread.
  if (queue_) return;
  WNDCLASSW type{};
  type.lpfnWndProc = queue_procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = L"ZunriStandinQueue";
  RegisterClassW(&type);
  // HWND_MESSAGE makes a message-only window: it is never shown but still receives posted and sent
  // messages.
  queue_ = CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance,
                           nullptr);
  ui_thread_ = GetCurrentThreadId();
}

void Runtime::post(std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));
  // A function that could not be posted is deleted here, since no one else will ever see it.
  if (!PostMessageW(queue_, kRunTask, 0, reinterpret_cast<LPARAM>(heap))) delete heap;
}

void Runtime::post_after(UINT milliseconds, std::function<void()> task) {
  // Ids start at 1 and only grow. A null TimerProc routes expiry to queue_procedure as WM_TIMER
  // with the id in wparam.
  const UINT_PTR id = next_timer_++;
  timers_.emplace(id, std::move(task));
  if (!SetTimer(queue_, id, milliseconds, nullptr)) timers_.erase(id);
}

void Runtime::run_timer(UINT_PTR id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  // Moved out and erased before running, so the task can call post_after again safely, and a stray
  // second WM_TIMER finds nothing.
  auto task = std::move(it->second);
  timers_.erase(it);
  task();
}

bool Runtime::run_on_ui(const std::function<void()>& task, DWORD timeout_ms) {
  DWORD_PTR result = 0;
  // The task is passed by address, which works because SendMessageTimeoutW blocks the caller. A
  // timeout gives false.
  return SendMessageTimeoutW(queue_, kRunCall, 0, reinterpret_cast<LPARAM>(&task), SMTO_NORMAL, timeout_ms,
                             &result) &&
         result == 1;
}

std::shared_ptr<View> Runtime::find_view(const std::string& name) const {
  // Newest first: a window's web view made again (after its browser process ended) is the one
  // its title names now.
  for (auto it = views.rbegin(); it != views.rend(); ++it) {
    // Matches the window title or the index as decimal text, for example "2".
    if ((*it)->title() == name || std::to_string((*it)->index) == name) return *it;
  }
  return nullptr;
}

nlohmann::json Runtime::state() const {
  nlohmann::json out;
  nlohmann::json schemes = nlohmann::json::array();
  for (const auto& scheme : environment.schemes) {
    schemes.push_back({{"name", scheme.name},
                       {"treat_as_secure", scheme.treat_as_secure},
                       {"has_authority", scheme.has_authority},
                       {"allowed_origins", scheme.allowed_origins}});
  }
  out["environment"] = {{"browser_folder", environment.browser_folder},
                        {"user_data_folder", environment.user_data_folder},
                        {"additional_arguments", environment.additional_arguments},
                        {"language", environment.language},
                        {"target_version", environment.target_version},
                        {"options_given", environment.options_given},
                        {"options4", environment.options4},
                        {"schemes", schemes},
                        {"environments", environment.environments},
                        {"controllers_asked", environment.controllers_asked}};
  out["process"] = host_process();
  out["views"] = nlohmann::json::array();
  for (const auto& view : views) out["views"].push_back(view->to_json());
  out["not_implemented"] = not_implemented;
  out["switches"] = switches_on();
  {
    std::lock_guard<std::mutex> hold(violations_lock_);
    out["thread_violations"] = thread_violations_;
  }
  return out;
}

HRESULT Runtime::injected_failure(const char* step) const {
  // Read again on every call, so a test can change the variable between steps.
  const char* asked = std::getenv("ZUNRI_WEBVIEW2_STANDIN_FAIL");
  if (!asked) return S_OK;
  const std::string text(asked);
  const std::string prefix = std::string(step) + ":";
  if (text.rfind(prefix, 0) != 0) return S_OK;
  // With "controller:0x80070005" and step "controller", the prefix matches and base 0 parses the
  // hex text; decimal and octal are also accepted. Text after the colon that is not a number gives
  // 0, which is S_OK.
  return static_cast<HRESULT>(std::strtoul(text.c_str() + prefix.size(), nullptr, 0));
}

HRESULT not_implemented(const char* method) {
  auto& list = Runtime::get().not_implemented;
  // A linear search keeps each name once, in first-call order.
  if (std::find(list.begin(), list.end(), method) == list.end()) list.emplace_back(method);
  return E_NOTIMPL;
}

void Runtime::note_thread_violation(const char* method) {
  // Locked because calls can arrive from any thread, unlike the rest of the runtime's state.
  std::lock_guard<std::mutex> hold(violations_lock_);
  thread_violations_.emplace_back(method);
}

void check_thread(const char* method) {
  auto& runtime = Runtime::get();
  if (!runtime.on_ui_thread()) runtime.note_thread_violation(method);
}

}  // namespace zunri_standin
