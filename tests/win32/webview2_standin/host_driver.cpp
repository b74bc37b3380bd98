// A minimal WebView2 host for the stand-in runtime's own test (test_webview2_standin.py): it
// loads WebView2Loader.dll from its folder and uses it the way a host does, so the test can
// check through the control channel what the stand-in recorded and raised. What it does, so
// that the test can tell each answer apart:
// - one window "Standin driver", one environment with the custom scheme "echo" (secure, with
//   an authority, allowed for https://localhost:8443) and a controller on the window;
// - settings off (dev tools, context menus, status bar, zoom, accelerator keys), a transparent
//   background, bounds 10,20,310,220, one document-start script, a filter "echo:*";
// - echo: requests answered later through a deferral: status 200, reason "OK", headers
//   "Access-Control-Allow-Origin: <origin>" and "X-Method: <method>", body = the request body;
// - a web message: ExecuteScript("reply(<source>, <json>, <string or null>)"); the string
//   "close" closes the controller instead;
// - a navigation (top frame or frame) to a host other than localhost is cancelled;
// - every new-window request is handled with no window;
// - a failed process: the page is reloaded;
// - then Navigate("https://localhost:8443/web/") once the script's id has come back.
// It ends after 120 s, or when its window goes.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "com.h"

namespace zunri_standin {
// The driver's own definition of the function that runtime.cpp also defines; here it records
// nothing and only answers E_NOTIMPL, because the driver keeps no list of unimplemented calls.
HRESULT not_implemented(const char*) {
  return E_NOTIMPL;
}
}  // namespace zunri_standin

namespace {

using namespace zunri_standin;

// The SDK's interfaces have no virtual destructor; these objects are deleted through their
// own class only.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// A handler interface whose one Invoke method calls a function.
template <class Interface, class... Args>
class Handler : public Interface {
 public:
  // The count starts at 1, so the object that handler() returns already carries the one reference
  // given to whoever receives it.
  explicit Handler(std::function<HRESULT(Args...)> f) : f_(std::move(f)) {}
  virtual ~Handler() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    // Answers IUnknown only; a QueryInterface for the handler's own interface gets E_NOINTERFACE.
    // Callers use the pointer through its static type instead.
    if (!IsEqualIID(iid, IID_IUnknown)) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --count_;
    // Deleting through Handler itself reaches the virtual destructor and so destroys f_ with
    // everything its lambda captured.
    if (!left) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return f_(args...); }

 private:
  std::function<HRESULT(Args...)> f_;
  ULONG count_ = 1;
};

// Callers name the std::function type explicitly, because a bare lambda cannot deduce Args... in a
// std::function parameter.
template <class Interface, class... Args>
Interface* handler(std::function<HRESULT(Args...)> f) {
  return new Handler<Interface, Args...>(std::move(f));
}

std::wstring quoted(const std::wstring& text) {
  std::wstring out = L"\"";
  for (wchar_t c : text) {
    if (c == L'"' || c == L'\\') out += L'\\';
    out += c;
  }
  return out + L"\"";
}

// A fixed registration for the scheme "echo". It is created with a count of 1 in
// GetCustomSchemeRegistrations, and that first reference is the one handed to the caller.
class SchemeRegistration : public StubICoreWebView2CustomSchemeRegistration {
 public:
  virtual ~SchemeRegistration() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_ICoreWebView2CustomSchemeRegistration))
      return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --count_;
    if (!left) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return give_string(L"echo", name); }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override {
    *value = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override {
    *value = TRUE;
    return S_OK;
  }
  // Both the array and its one string are CoTaskMemAlloc memory, the usual COM out-parameter rule,
  // so the caller frees each with CoTaskMemFree.
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    *count = 1;
    *origins = static_cast<LPWSTR*>(CoTaskMemAlloc(sizeof(LPWSTR)));
    return give_string(L"https://localhost:8443", &(*origins)[0]);
  }

 private:
  ULONG count_ = 1;
};

// Lives on wmain's stack, so Release never deletes it. The Options4 member answers the newer
// interface and shares this object's count and identity.
class Options : public StubICoreWebView2EnvironmentOptions {
 public:
  virtual ~Options() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    // Asking for IUnknown returns the ICoreWebView2EnvironmentOptions base, so both faces of the
    // object report one IUnknown pointer.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
    } else if (IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions4)) {
      *out = &options4_;
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  ULONG STDMETHODCALLTYPE Release() override { return --count_; }  // lives on the stack
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return give_string(L"", value);
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return give_string(L"en-GB", value); }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return give_string(L"1.0.2903.40", value);
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }

 private:
  // A nested object, because Options cannot derive from both stub bases with their separate
  // QueryInterface slots. Every IUnknown call is forwarded to the outer object.
  class Options4 : public StubICoreWebView2EnvironmentOptions4 {
   public:
    explicit Options4(Options* outer) : outer_(outer) {}
    virtual ~Options4() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
      return outer_->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return outer_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return outer_->Release(); }
    HRESULT STDMETHODCALLTYPE
    GetCustomSchemeRegistrations(UINT32* count, ICoreWebView2CustomSchemeRegistration*** list) override {
      *count = 1;
      *list = static_cast<ICoreWebView2CustomSchemeRegistration**>(CoTaskMemAlloc(sizeof(void*)));
      (*list)[0] = new SchemeRegistration();
      return S_OK;
    }

   private:
    Options* outer_;
  };
  // Initialised with the enclosing object's address, so Options4 can forward before any interface
  // has been asked for.
  Options4 options4_{this};
  ULONG count_ = 1;
};

// Filled in order by the completion handlers: environment first, then controller, then webview
// inside set_up_view. The event lambdas read these globals because they capture nothing of them.
ICoreWebView2Environment* environment = nullptr;
ICoreWebView2Controller* controller = nullptr;
ICoreWebView2* webview = nullptr;

// Needs controller to be set already. Settings3 and Controller2 are optional and skipped when
// QueryInterface fails.
void set_up_view(HWND window) {
  controller->get_CoreWebView2(&webview);
  ICoreWebView2Settings* settings = nullptr;
  webview->get_Settings(&settings);
  settings->put_AreDevToolsEnabled(FALSE);
  settings->put_AreDefaultContextMenusEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  ICoreWebView2Settings3* settings3 = nullptr;
  if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings3, reinterpret_cast<void**>(&settings3)))) {
    settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
    settings3->Release();
  }
  settings->Release();
  ICoreWebView2Controller2* controller2 = nullptr;
  if (SUCCEEDED(
          controller->QueryInterface(IID_ICoreWebView2Controller2, reinterpret_cast<void**>(&controller2)))) {
    // COREWEBVIEW2_COLOR is {A, R, G, B}, so the leading 0 is alpha and makes the background
    // transparent.
    controller2->put_DefaultBackgroundColor({0, 255, 255, 255});
    controller2->Release();
  }
  // A RECT of left, top, right and bottom, which gives a 300 by 200 view placed at 10,20 in the
  // window.
  controller->put_Bounds({10, 20, 310, 220});

  ICoreWebView2_22* webview22 = nullptr;
  webview->QueryInterface(IID_ICoreWebView2_22, reinterpret_cast<void**>(&webview22));
  // All contexts and all source kinds, so every echo: request from any frame or worker reaches
  // WebResourceRequested.
  webview22->AddWebResourceRequestedFilterWithRequestSourceKinds(
      L"echo:*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
  webview22->Release();

  // One token is reused for every add_ call; no handler is ever removed, so the overwritten values
  // are never needed.
  EventRegistrationToken token;
  webview->add_WebResourceRequested(
      handler<ICoreWebView2WebResourceRequestedEventHandler>(
          std::function<HRESULT(ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*)>(
              [](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                ICoreWebView2WebResourceRequest* request = nullptr;
                args->get_Request(&request);
                LPWSTR method = nullptr;
                request->get_Method(&method);
                ICoreWebView2HttpRequestHeaders* headers = nullptr;
                request->get_Headers(&headers);
                LPWSTR origin = nullptr;
                headers->GetHeader(L"Origin", &origin);
                IStream* body = nullptr;
                // The body stream is not released here, because it becomes the response content in
                // the deferred task, which releases it.
                request->get_Content(&body);
                const std::wstring header_text = std::wstring(L"Access-Control-Allow-Origin: ") +
                                                 (origin ? origin : L"") + L"\r\nX-Method: " +
                                                 (method ? method : L"");
                CoTaskMemFree(method);
                CoTaskMemFree(origin);
                headers->Release();
                request->Release();
                // Taking a deferral and an extra reference on args keeps both alive past this
                // handler's return, until the queued task releases them.
                ICoreWebView2Deferral* deferral = nullptr;
                args->GetDeferral(&deferral);
                args->AddRef();
                // Answered from the queue, after the handler has returned.
                auto* later = new std::function<void()>([args, deferral, body, header_text] {
                  ICoreWebView2WebResourceResponse* response = nullptr;
                  // The request's own body stream becomes the response body, so the page gets back
                  // exactly what it sent.
                  environment->CreateWebResourceResponse(body, 200, L"OK", header_text.c_str(), &response);
                  args->put_Response(response);
                  response->Release();
                  // The response is set before Complete, so the runtime finds it when the deferral
                  // ends.
                  deferral->Complete();
                  deferral->Release();
                  if (body) body->Release();
                  args->Release();
                });
                // Finds the driver window by its class name; window_procedure runs and deletes the
                // function on WM_APP.
                PostMessageW(FindWindowW(L"StandinDriver", nullptr), WM_APP, 0,
                             reinterpret_cast<LPARAM>(later));
                return S_OK;
              })),
      &token);

  webview->add_WebMessageReceived(
      handler<ICoreWebView2WebMessageReceivedEventHandler>(
          std::function<HRESULT(ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*)>(
              [window](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
                LPWSTR source = nullptr, json = nullptr, text = nullptr;
                args->get_Source(&source);
                args->get_WebMessageAsJson(&json);
                // For a message that is not a string this fails, and text stays null.
                const bool is_string = SUCCEEDED(args->TryGetWebMessageAsString(&text));
                // WM_CLOSE makes DefWindowProc destroy the window, and WM_DESTROY then ends the
                // message loop.
                if (is_string && std::wstring(text) == L"close") {
                  controller->Close();
                  PostMessageW(window, WM_CLOSE, 0, 0);
                } else {
                  const std::wstring script = L"reply(" + quoted(source) + L", " + json + L", " +
                                              (is_string ? quoted(text) : std::wstring(L"null")) + L")";
                  sender->ExecuteScript(script.c_str(), nullptr);
                }
                CoTaskMemFree(source);
                CoTaskMemFree(json);
                CoTaskMemFree(text);
                return S_OK;
              })),
      &token);

  auto stay_on_localhost = std::function<HRESULT(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*)>(
      [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        LPWSTR uri = nullptr;
        args->get_Uri(&uri);
        const std::wstring target = uri ? uri : L"";
        CoTaskMemFree(uri);
        if (target.rfind(L"https://localhost:8443/", 0) != 0) args->put_Cancel(TRUE);
        return S_OK;
      });
  webview->add_NavigationStarting(handler<ICoreWebView2NavigationStartingEventHandler>(stay_on_localhost),
                                  &token);
  webview->add_FrameNavigationStarting(
      handler<ICoreWebView2NavigationStartingEventHandler>(stay_on_localhost), &token);
  webview->add_NewWindowRequested(
      handler<ICoreWebView2NewWindowRequestedEventHandler>(
          std::function<HRESULT(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*)>(
              [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                // Marking the request handled without setting NewWindow means no window opens.
                return args->put_Handled(TRUE);
              })),
      &token);
  webview->add_ProcessFailed(
      handler<ICoreWebView2ProcessFailedEventHandler>(
          std::function<HRESULT(ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*)>(
              [](ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs*) { return sender->Reload(); })),
      &token);

  // The navigation runs from this completion, so it starts only after the script is registered.
  // The HRESULT and script id passed in are not consulted.
  webview->AddScriptToExecuteOnDocumentCreated(
      L"window.driverScript = true;",
      handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
          std::function<HRESULT(HRESULT, LPCWSTR)>(
              [](HRESULT, LPCWSTR) { return webview->Navigate(L"https://localhost:8443/web/"); })));
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_APP) {
    // The unique_ptr deletes the heap function posted by the WebResourceRequested handler once it
    // has run.
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
    (*task)();
    return 0;
  }
  // Reached from both the close message and the 120 s timer; the quit message ends wmain's loop.
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

// Exit codes: 10 for COM start-up, 11 for the window, 12 for the loader, 13 for the export and 14
// for the create call. It returns 0 once the loop ends.
int wmain() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 10;
  WNDCLASSW type{};
  type.lpfnWndProc = window_procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = L"StandinDriver";
  // The class name must match the FindWindowW lookup in the resource handler.
  RegisterClassW(&type);
  HWND window = CreateWindowExW(0, L"StandinDriver", L"Standin driver", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                                100, 400, 300, nullptr, nullptr, type.hInstance, nullptr);
  if (!window) return 11;

  // A bare file name makes the standard DLL search look in the executable's folder first.
  HMODULE loader = LoadLibraryW(L"WebView2Loader.dll");
  if (!loader) return 12;
  using Create = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
  auto create = reinterpret_cast<Create>(
      reinterpret_cast<void*>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
  if (!create) return 13;

  // Stays alive while create may still use it, because wmain does not return until the message
  // loop ends.
  Options options;
  const HRESULT called =
      create(nullptr, L"C:\\standin-driver-data", &options,
             handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
                 std::function<HRESULT(HRESULT, ICoreWebView2Environment*)>(
                     [window](HRESULT, ICoreWebView2Environment* made) {
                       // The environment and controller are each AddRef'd because the pointers
                       // handed to a completion handler are only borrowed for that call.
                       environment = made;
                       environment->AddRef();
                       return environment->CreateCoreWebView2Controller(
                           window, handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                                       std::function<HRESULT(HRESULT, ICoreWebView2Controller*)>(
                                           [window](HRESULT, ICoreWebView2Controller* made_controller) {
                                             controller = made_controller;
                                             controller->AddRef();
                                             set_up_view(window);
                                             return S_OK;
                                           })));
                     })));
  // Only the synchronous result is checked here; the environment and controller are made later,
  // from the message loop.
  if (FAILED(called)) return 14;

  // A one-shot effect: the TimerProc destroys the window after 120000 ms, which leads to
  // WM_DESTROY and the quit.
  SetTimer(window, 1, 120000, [](HWND target, UINT, UINT_PTR, DWORD) { DestroyWindow(target); });
  MSG message;
  // GetMessageW returns -1 on error and 0 on WM_QUIT, so testing for > 0 leaves the loop in either
  // case.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
