// The loader's export and the environment: validates the call as the runtime does, reads the
// host's options once during the call (scheme registrations included), and completes through
// the calling thread's message loop.

#include "environment.h"

#include <shlobj.h>
#include <windows.h>

#include "com.h"
#include "control.h"
#include "event_args.h"
#include "runtime.h"
#include "support/windows_text.h"
#include "view.h"
#include "web_resource.h"

namespace zunri_standin {
namespace {

using zunri::support::narrow;

// Calls the given getter through a member pointer so one helper serves every string option; a
// failing getter yields an empty string, so in the record a failed read looks the same as an unset
// option.
std::string read_string(HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*getter)(LPWSTR*),
                        ICoreWebView2EnvironmentOptions* options) {
  LPWSTR text = nullptr;
  if (FAILED((options->*getter)(&text))) return {};
  return narrow(take_wide_string(text));
}

// Reads every registration, then Releases each and frees the array as the runtime must.
HRESULT read_schemes(ICoreWebView2EnvironmentOptions4* options, std::vector<SchemeRegistration>& out) {
  // If GetCustomSchemeRegistrations fails, nothing was handed over, so the function returns at
  // once with nothing to release or free.
  UINT32 count = 0;
  ICoreWebView2CustomSchemeRegistration** list = nullptr;
  const HRESULT got = options->GetCustomSchemeRegistrations(&count, &list);
  if (FAILED(got)) return got;
  HRESULT result = S_OK;
  for (UINT32 i = 0; i < count; ++i) {
    ICoreWebView2CustomSchemeRegistration* registration = list[i];
    // A null entry is skipped, but the array itself is still freed after the loop.
    if (!registration) continue;
    SchemeRegistration scheme;
    LPWSTR name = nullptr;
    // These getters' results are not checked; a failing boolean getter leaves flag as it was,
    // which is why flag is set to FALSE before each read.
    registration->get_SchemeName(&name);
    scheme.name = narrow(take_wide_string(name));
    BOOL flag = FALSE;
    registration->get_TreatAsSecure(&flag);
    scheme.treat_as_secure = flag;
    // The reset keeps a failing get_HasAuthorityComponent from inheriting the TreatAsSecure
    // answer.
    flag = FALSE;
    registration->get_HasAuthorityComponent(&flag);
    scheme.has_authority = flag;
    UINT32 origins = 0;
    LPWSTR* origin_list = nullptr;
    // Origins are read only when the call succeeds; each string goes through take_wide_string,
    // then the array is freed with CoTaskMemFree.
    if (SUCCEEDED(registration->GetAllowedOrigins(&origins, &origin_list))) {
      for (UINT32 j = 0; j < origins; ++j)
        scheme.allowed_origins.push_back(narrow(take_wide_string(origin_list[j])));
      CoTaskMemFree(origin_list);
    }
    // Released once its fields are copied into scheme; nothing below uses the registration.
    registration->Release();
    // A name is compared only with earlier entries, and after narrowing, with exact case. A
    // duplicate is still appended and the loop goes on, so every entry is released: names a, b, a
    // give three entries and E_INVALIDARG.
    for (const auto& seen : out) {
      if (seen.name == scheme.name) result = E_INVALIDARG;  // a scheme registered twice fails creation
    }
    out.push_back(std::move(scheme));
  }
  CoTaskMemFree(list);
  return result;
}

// Environment5 for BrowserProcessExited; the calls of 2 to 4 the host does not make answer
// E_NOTIMPL and are recorded.
class Environment : public ComObject<StubICoreWebView2Environment5> {
 public:
  // Lists five interface IDs so the object answers QueryInterface for each Environment level; the
  // exit handlers live in a shared object so the runtime's list can keep them after this object is
  // gone.
  Environment()
      : ComObject({&IID_ICoreWebView2Environment, &IID_ICoreWebView2Environment2,
                   &IID_ICoreWebView2Environment3, &IID_ICoreWebView2Environment4,
                   &IID_ICoreWebView2Environment5}),
        exits_(std::make_shared<BrowserExitHandlers>()) {
    exits_->sender = this;
    Runtime::get().environment_exits.push_back(exits_);
  }
  // A raise after this object is destroyed passes a null sender instead of a freed pointer.
  ~Environment() override { exits_->sender = nullptr; }

  // The child window is in the parent before this returns; the completion comes from the
  // queue. A parent gone by then completes with E_ABORT.
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    check_thread("ICoreWebView2Environment::CreateCoreWebView2Controller");
    if (!handler) return E_POINTER;
    // Both argument checks come before any counting, so a rejected call leaves controllers_asked
    // unchanged.
    if (!IsWindow(parent)) return E_INVALIDARG;
    auto& runtime = Runtime::get();
    // Counted before the injected failure is consulted, so an injected failure still counts as an
    // attempt.
    ++runtime.environment.controllers_asked;
    auto done = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler);
    // An injected failure is still delivered through the handler from the queue, and the call
    // itself returns S_OK.
    const HRESULT injected = runtime.injected_failure("controller");
    if (FAILED(injected)) {
      runtime.post([done, injected] { done->Invoke(injected, nullptr); });
      return S_OK;
    }
    auto view = std::make_shared<View>();
    // The index is the view's position in runtime.views, taken before push_back, so the first view
    // gets 0.
    view->index = static_cast<int>(runtime.views.size());
    view->parent = parent;
    ComPtr<ICoreWebView2Controller> controller = make_controller(view);
    runtime.views.push_back(view);
    // The lambda holds the controller and the view, so both live until the queued call runs.
    runtime.post([done, controller, view] {
      // The parent is checked again because it may have been destroyed between the call and the
      // queue run; in that case created stays false.
      if (!IsWindow(view->parent)) {
        done->Invoke(E_ABORT, nullptr);
        return;
      }
      view->created = true;
      done->Invoke(S_OK, controller.get());
    });
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                      LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** out) override {
    check_thread("ICoreWebView2Environment::CreateWebResourceResponse");
    if (!out) return E_POINTER;
    // A null reason or null headers become empty strings. The caller gets its own reference, and
    // the local ComPtr drops its own.
    ComPtr<Response> response =
        make<Response>(content, status, reason ? reason : L"", headers ? headers : L"");
    *out = response.get();
    (*out)->AddRef();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    return give_string(L"0.0.0.0 stand-in", version);
  }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(
      ICoreWebView2NewBrowserVersionAvailableEventHandler* handler, EventRegistrationToken* token) override {
    return version_handlers_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken token) override {
    return version_handlers_.remove(token);
  }

  HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    check_thread("ICoreWebView2Environment5::add_BrowserProcessExited");
    return exits_->handlers.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken token) override {
    return exits_->handlers.remove(token);
  }

 private:
  EventList<ICoreWebView2NewBrowserVersionAvailableEventHandler> version_handlers_;
  std::shared_ptr<BrowserExitHandlers> exits_;
};

}  // namespace

// The raised flag makes this fire once per handler list; a second call returns without invoking
// any handler.
void raise_browser_exit(BrowserExitHandlers& exits) {
  if (exits.raised) return;
  exits.raised = true;
  auto args = make<BrowserExitArgs>();
  exits.handlers.raise(exits.sender, args.get());
}

// Argument and apartment errors come back from the call; everything else reaches the handler
// (a choice: the documentation says to check both and does not say which gets what).
HRESULT create_environment(PCWSTR browser_folder, PCWSTR user_data_folder,
                           ICoreWebView2EnvironmentOptions* options,
                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // The handler is checked before the apartment, so a null handler gives E_POINTER on any thread.
  if (!handler) return E_POINTER;
  APTTYPE type;
  APTTYPEQUALIFIER qualifier;
  const HRESULT apartment = CoGetApartmentType(&type, &qualifier);
  // Every failure of CoGetApartmentType is reported as CO_E_NOTINITIALIZED; only STA and main-STA
  // threads go on, so MTA and neutral ones get RPC_E_CHANGED_MODE.
  if (apartment == CO_E_NOTINITIALIZED || FAILED(apartment)) return CO_E_NOTINITIALIZED;
  if (type != APTTYPE_STA && type != APTTYPE_MAINSTA) return RPC_E_CHANGED_MODE;

  auto& runtime = Runtime::get();
  // The thread is attached and the channel started only after the checks pass, so a rejected call
  // leaves the runtime untouched.
  runtime.attach_to_thread();
  start_control_channel();

  // The record starts from the current counters, so replacing runtime.environment below carries
  // them forward.
  EnvironmentRecord record;
  record.environments = runtime.environment.environments;
  record.controllers_asked = runtime.environment.controllers_asked;
  record.browser_folder = browser_folder ? narrow(browser_folder) : std::string();
  record.user_data_folder = user_data_folder ? narrow(user_data_folder) : std::string();
  // Later steps overwrite outcome only while it is still a success, so the first failure wins. The
  // options are read even after an injected failure, so the scheme registrations are still
  // released.
  HRESULT outcome = runtime.injected_failure("environment");
  if (options) {
    record.options_given = true;
    record.additional_arguments =
        read_string(&ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments, options);
    record.language = read_string(&ICoreWebView2EnvironmentOptions::get_Language, options);
    record.target_version =
        read_string(&ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion, options);
    ICoreWebView2EnvironmentOptions4* options4 = nullptr;
    if (SUCCEEDED(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions4,
                                          reinterpret_cast<void**>(&options4))) &&
        options4) {
      record.options4 = true;
      const HRESULT read = read_schemes(options4, record.schemes);
      if (SUCCEEDED(outcome)) outcome = read;
      options4->Release();
    }
  }
  // A second environment on the same data folder must bring the same options.
  if (SUCCEEDED(outcome) && runtime.environment.environments > 0 &&
      runtime.environment.user_data_folder == record.user_data_folder &&
      runtime.environment.additional_arguments != record.additional_arguments) {
    outcome = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  // An empty folder skips creation; ERROR_SUCCESS and ERROR_ALREADY_EXISTS both count as success,
  // and any other code becomes an HRESULT.
  if (SUCCEEDED(outcome) && !record.user_data_folder.empty()) {
    const int made =
        SHCreateDirectoryExW(nullptr, zunri::support::widen(record.user_data_folder).c_str(), nullptr);
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS) outcome = HRESULT_FROM_WIN32(made);
  }
  // Only a success stores the record and raises the count, so a failed call leaves the previous
  // record in place.
  if (SUCCEEDED(outcome)) {
    ++record.environments;
    runtime.environment = std::move(record);
  }

  // Every outcome past the apartment check returns S_OK here. The environment object is made only
  // in the queued callback, so the handler never runs inside this call.
  auto done = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(handler);
  runtime.post([done, outcome] {
    if (FAILED(outcome)) {
      done->Invoke(outcome, nullptr);
      return;
    }
    ComPtr<Environment> environment = make<Environment>();
    done->Invoke(S_OK, environment.get());
  });
  return S_OK;
}

}  // namespace zunri_standin

extern "C" HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
    ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler) {
  return zunri_standin::create_environment(browserExecutableFolder, userDataFolder, environmentOptions,
                                           environmentCreatedHandler);
}

// The version of the runtime found, as the loader answers it; ZUNRI_WEBVIEW2_STANDIN_FAIL
// "version:<hresult>" makes it answer as the loader does where none is installed.
extern "C" HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* versionInfo) {
  // The output is cleared before the injected failure is checked, so a failure leaves it null.
  if (!versionInfo) return E_POINTER;
  *versionInfo = nullptr;
  const HRESULT injected = zunri_standin::Runtime::get().injected_failure("version");
  if (FAILED(injected)) return injected;
  return zunri_standin::give_string(L"0.0.0.0 stand-in", versionInfo);
}
