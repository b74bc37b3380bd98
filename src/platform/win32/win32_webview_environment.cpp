// The WebView2 environment: one for every window of the process, made on the UI thread
// (a single-threaded apartment) through WebView2Loader.dll from the program's own folder,
// with the web views' data in the per-user local folder named by the identifier and the
// custom schemes registered. When it cannot be made, the user is told why and the run ends.

#include <cstdio>

#include "platform/webview2_host_rules.h"
#include "platform/win32/webview2_options.h"
#include "platform/win32/win32_webview_host.h"

namespace zunri::platform::win32 {
namespace {

using BrowserVersionFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
using CreateEnvironmentFunction =
    HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// The exit status of a run that ends because its web views cannot be made.
constexpr int kWebViewUnavailableExit = 1;

// The loader shipped beside the program, by its full path: never one found elsewhere on the
// search path.
std::wstring loader_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return L"WebView2Loader.dll";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  path.resize(slash == std::wstring::npos ? 0 : slash + 1);
  return path + L"WebView2Loader.dll";
}

}  // namespace

void WebViewEnvironmentDeleter::operator()(WebViewEnvironment* environment) const {
  // The loader stays loaded: the engine's objects may still call into it until the process ends.
  delete environment;
}

bool Win32Platform::web_view_runtime_present() {
  HMODULE loader = LoadLibraryW(loader_path().c_str());  // kept loaded, as the environment's is
  if (!loader) return false;
  auto version_of = reinterpret_cast<BrowserVersionFunction>(
      reinterpret_cast<void*>(GetProcAddress(loader, "GetAvailableCoreWebView2BrowserVersionString")));
  if (!version_of) return true;
  LPWSTR version = nullptr;
  const HRESULT result = version_of(nullptr, &version);
  const bool found = SUCCEEDED(result) && version && *version;
  if (version) CoTaskMemFree(version);
  // No runtime: an error saying so, or (older loaders) success with no version.
  return found || (FAILED(result) && static_cast<uint32_t>(result) != webview2::kRuntimeMissing);
}

void Win32Platform::web_view_runtime_missing() {
  if (!LoadLibraryW(loader_path().c_str())) {
    std::fprintf(stderr, "zunri: cannot load WebView2Loader.dll: %s\n",
                 windows_error_text(GetLastError()).c_str());
  }
  web_view_creation_failed("finding the WebView2 Runtime", static_cast<HRESULT>(webview2::kRuntimeMissing));
}

ICoreWebView2Environment* Win32Platform::web_environment() const {
  return environment_ && environment_->state == WebViewEnvironment::State::Ready
             ? environment_->environment.get()
             : nullptr;
}

void Win32Platform::attach_web_view(NativeWindow& w, const WindowOptions& options) {
  if (!options_.web_views) return;
  w.web.reset(new WebViewHost());
  WebViewHost& host = *w.web;
  host.transparent = options.transparent;
  host.document_script = webview2::top_frame_script(scripts_.for_window(w.label));
  if (!options.url.empty()) {
    host.pending_url = options.url;
    host.last_url = options.url;
  }

  if (!environment_) environment_.reset(new WebViewEnvironment());
  WebViewEnvironment& env = *environment_;
  switch (env.state) {
    case WebViewEnvironment::State::Ready:
      create_controller(w.label);
      return;
    case WebViewEnvironment::State::Failed:
      return;
    case WebViewEnvironment::State::Creating:
      env.waiting.push_back(w.label);
      return;
    case WebViewEnvironment::State::NotStarted:
      env.waiting.push_back(w.label);
      break;
  }

  env.state = WebViewEnvironment::State::Creating;
  if (!env.loader) env.loader = LoadLibraryW(loader_path().c_str());
  if (!env.loader) {
    // Without the loader there is no way to the runtime: the same answer as no runtime.
    std::fprintf(stderr, "zunri: cannot load WebView2Loader.dll: %s\n",
                 windows_error_text(GetLastError()).c_str());
    web_view_creation_failed("loading WebView2Loader.dll", static_cast<HRESULT>(webview2::kRuntimeMissing));
    return;
  }
  auto create = reinterpret_cast<CreateEnvironmentFunction>(
      reinterpret_cast<void*>(GetProcAddress(env.loader, "CreateCoreWebView2EnvironmentWithOptions")));
  if (!create) {
    web_view_creation_failed("finding CreateCoreWebView2EnvironmentWithOptions in WebView2Loader.dll",
                             HRESULT_FROM_WIN32(GetLastError()));
    return;
  }
  auto data_folder = local_data_dir(options_.identifier);
  if (!data_folder) {
    std::fprintf(stderr, "zunri: %s\n", data_folder.error().c_str());
    web_view_creation_failed("finding the local application-data folder", E_FAIL);
    return;
  }

  // The schemes' pages, the service's pages and each other's may request them.
  std::vector<std::string> origins;
  if (!options_.service_origin.empty()) origins.push_back(options_.service_origin);
  for (const auto& [scheme, handler] : protocols_) origins.push_back(scheme + "://localhost");
  std::vector<SchemeRegistration> schemes;
  for (const auto& [scheme, handler] : protocols_) schemes.push_back({scheme, origins});
  ComPtr<ICoreWebView2EnvironmentOptions> environment_options = make_environment_options(schemes);

  // The completion may run only from the message loop; a failure may come from the call, from
  // the completion, or from both: whichever comes first is the one reported.
  auto completed = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [this](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
        if (!environment_ || environment_->state != WebViewEnvironment::State::Creating) return S_OK;
        if (FAILED(result) || !environment) {
          web_view_creation_failed("creating the WebView2 environment", FAILED(result) ? result : E_POINTER);
          return S_OK;
        }
        environment_ready(environment);
        return S_OK;
      });
  const std::wstring folder = widen(*data_folder);
  const HRESULT started = create(nullptr, folder.c_str(), environment_options.get(), completed.get());
  if (FAILED(started) && environment_ && environment_->state == WebViewEnvironment::State::Creating) {
    web_view_creation_failed("creating the WebView2 environment", started);
  }
}

void Win32Platform::environment_ready(ICoreWebView2Environment* environment) {
  WebViewEnvironment& env = *environment_;
  env.environment = ComPtr<ICoreWebView2Environment>::share(environment);
  env.state = WebViewEnvironment::State::Ready;
  if (auto environment5 = env.environment.query<ICoreWebView2Environment5>(IID_ICoreWebView2Environment5)) {
    EventRegistrationToken token{};
    const uint64_t generation = env.generation;
    environment5->add_BrowserProcessExited(
        make_handler<ICoreWebView2BrowserProcessExitedEventHandler>(
            IID_ICoreWebView2BrowserProcessExitedEventHandler,
            [this, generation](ICoreWebView2Environment*,
                               ICoreWebView2BrowserProcessExitedEventArgs*) -> HRESULT {
              browser_process_ended(generation);
              return S_OK;
            })
            .get(),
        &token);
  }
  std::vector<std::string> waiting;
  waiting.swap(env.waiting);
  for (const auto& label : waiting) create_controller(label);
}

void Win32Platform::web_view_creation_failed(const std::string& step, HRESULT result) {
  if (environment_) {
    environment_->state = WebViewEnvironment::State::Failed;
    environment_->waiting.clear();
  }
  // One message for the run, however many windows fail.
  if (web_view_failure_shown_) return;
  web_view_failure_shown_ = true;
  const auto code = static_cast<uint32_t>(result);
  const std::string message = code == webview2::kRuntimeMissing
                                  ? webview2::runtime_missing_message()
                                  : webview2::creation_failure_message(step, code);
  std::fprintf(stderr, "zunri: %s\n", message.c_str());
  std::fflush(stderr);
  MessageBoxOptions box;
  box.title = "Zunri";
  box.message = message;
  box.information_icon = false;
  show_message_box(box, [this](std::optional<size_t>) {
    if (!request_exit(kWebViewUnavailableExit)) exit_now(kWebViewUnavailableExit);
  });
}

uint64_t Win32Platform::web_environment_generation() const {
  return environment_ ? environment_->generation : 0;
}

void Win32Platform::browser_process_ended(uint64_t generation) {
  // Later, never from inside the engine's own event.
  post([this, generation] { recreate_web_views(generation); });
}

void Win32Platform::recreate_web_views(uint64_t generation) {
  if (!environment_ || environment_->state != WebViewEnvironment::State::Ready ||
      environment_->generation != generation) {
    return;
  }
  std::fprintf(stderr, "zunri: the web views' browser process ended; making the web views again\n");
  environment_.reset(new WebViewEnvironment());
  std::vector<std::pair<std::string, WindowOptions>> again;
  for (const auto& label : window_labels()) {
    NativeWindow* w = find(label);
    if (!w || !w->web) continue;
    WindowOptions options;
    options.label = label;
    options.transparent = w->web->transparent;
    // The address last asked for, or the one a page-load listener asks for meanwhile.
    options.url = w->web->pending_url.value_or(w->web->last_url);
    w->web.reset();
    again.emplace_back(label, std::move(options));
  }
  for (const auto& [label, options] : again) {
    if (NativeWindow* w = find(label)) attach_web_view(*w, options);
  }
}

}  // namespace zunri::platform::win32
