#pragma once
// The stand-in WebView2 runtime's process-wide state: the UI thread's queue (a hidden window
// of the stand-in's own on the thread that created the environment), what the host asked of
// the environment, the web views made so far, and the calls it made that the stand-in does not
// implement. Everything here is touched on that UI thread only; the control channel's thread
// reaches it through `run_on_ui`.

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace zunri_standin {

struct View;
struct BrowserExitHandlers;  // environment.h

struct SchemeRegistration {
  std::string name;
  bool treat_as_secure = false;
  bool has_authority = false;
  std::vector<std::string> allowed_origins;
};

struct EnvironmentRecord {
  std::string browser_folder;
  std::string user_data_folder;
  std::string additional_arguments;
  std::string language;
  std::string target_version;
  bool options_given = false;
  bool options4 = false;  // the options answered ICoreWebView2EnvironmentOptions4
  std::vector<SchemeRegistration> schemes;
  int environments = 0;  // environments created so far
  int controllers_asked = 0;
};

class Runtime {
 public:
  static Runtime& get();

  // Makes the queue window on the calling thread (the first environment's thread).
  void attach_to_thread();
  bool on_ui_thread() const { return GetCurrentThreadId() == ui_thread_; }
  // Runs `task` later from the UI thread's message loop, never inside the caller.
  void post(std::function<void()> task);
  // Runs `task` from the UI thread's message loop once `milliseconds` have passed.
  void post_after(UINT milliseconds, std::function<void()> task);
  void run_timer(UINT_PTR id);
  // From another thread: runs `task` on the UI thread and waits for it (false when the UI
  // thread did not take it within the bound).
  bool run_on_ui(const std::function<void()>& task, DWORD timeout_ms = 10000);

  EnvironmentRecord environment;
  std::vector<std::shared_ptr<View>> views;
  // The BrowserProcessExited handlers of each environment object handed out, oldest first:
  // the last is the one whose browser process runs now.
  std::vector<std::shared_ptr<BrowserExitHandlers>> environment_exits;
  std::vector<std::string> not_implemented;  // "Interface::Method", each once, in first-call order
  void note_thread_violation(const char* method);

  // The newest view whose parent window has this title, or whose index (as text) this is.
  std::shared_ptr<View> find_view(const std::string& name) const;
  nlohmann::json state() const;

  // A failure the environment variable ZUNRI_WEBVIEW2_STANDIN_FAIL asks for: "<step>:<hresult>"
  // with step "environment", "controller" or "version" (the loader's version query); S_OK when none.
  HRESULT injected_failure(const char* step) const;

 private:
  mutable std::mutex violations_lock_;          // guards thread_violations_, written from any thread
  std::vector<std::string> thread_violations_;  // calls that arrived off the UI thread
  HWND queue_ = nullptr;
  DWORD ui_thread_ = 0;
  std::map<UINT_PTR, std::function<void()>> timers_;  // post_after's tasks by timer id
  UINT_PTR next_timer_ = 1;
};

// Notes a call made off the UI thread (the real runtime requires its thread for every call).
void check_thread(const char* method);

}  // namespace zunri_standin
