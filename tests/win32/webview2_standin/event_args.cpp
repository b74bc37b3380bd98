/*
 * These are event-argument objects handed to host handlers. Each one captures its values at
 * construction and answers its getters from them, while the setters (Cancel, Handled, NewWindow,
 * Action) store the host's choice in the object. Getters that take an out pointer return E_POINTER
 * when it is null, and strings are handed out through give_string. A Deferral runs an optional
 * callback on its first Complete. The arguments that offer GetDeferral create one lazily and
 * return that same object on later calls. Certificate errors hold one Certificate built from the
 * chain, and it builds a fresh StringCollection each time the chain is asked for.
 */
#include "event_args.h"

#include "runtime.h"

namespace zunri_standin {

// on_complete may be empty, in which case Complete only marks the deferral done.
Deferral::Deferral(std::function<void()> on_complete)
    : ComObject({&IID_ICoreWebView2Deferral}), on_complete_(std::move(on_complete)) {}

// A second Complete fails with ERROR_INVALID_STATE and changes nothing (a choice: the
// documentation says once per deferral and is silent on the second).
HRESULT Deferral::Complete() {
  check_thread("ICoreWebView2Deferral::Complete");
  if (completed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  // The flag is set before the callback runs, so a Complete called from inside the callback fails
  // instead of running it twice.
  completed_ = true;
  if (on_complete_) on_complete_();
  return S_OK;
}

NavigationStartingArgs::NavigationStartingArgs(std::wstring uri, bool user_initiated, uint64_t id)
    : ComObject({&IID_ICoreWebView2NavigationStartingEventArgs}),
      uri_(std::move(uri)),
      user_initiated_(user_initiated),
      id_(id) {}
HRESULT NavigationStartingArgs::get_Uri(LPWSTR* uri) {
  return give_string(uri_, uri);
}
HRESULT NavigationStartingArgs::get_IsUserInitiated(BOOL* value) {
  if (!value) return E_POINTER;
  *value = user_initiated_;
  return S_OK;
}
// Redirects are not modelled; every navigation reports FALSE.
HRESULT NavigationStartingArgs::get_IsRedirected(BOOL* value) {
  if (!value) return E_POINTER;
  *value = FALSE;
  return S_OK;
}
HRESULT NavigationStartingArgs::get_Cancel(BOOL* value) {
  if (!value) return E_POINTER;
  *value = cancel_;
  return S_OK;
}
HRESULT NavigationStartingArgs::put_Cancel(BOOL value) {
  // Any nonzero BOOL counts as true, so 2 reads back as TRUE.
  cancel_ = value != FALSE;
  return S_OK;
}
HRESULT NavigationStartingArgs::get_NavigationId(UINT64* value) {
  if (!value) return E_POINTER;
  *value = id_;
  return S_OK;
}

NavigationCompletedArgs::NavigationCompletedArgs(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status,
                                                 uint64_t id)
    : ComObject({&IID_ICoreWebView2NavigationCompletedEventArgs}),
      success_(success),
      status_(status),
      id_(id) {}
HRESULT NavigationCompletedArgs::get_IsSuccess(BOOL* value) {
  if (!value) return E_POINTER;
  *value = success_;
  return S_OK;
}
HRESULT NavigationCompletedArgs::get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) {
  if (!value) return E_POINTER;
  *value = status_;
  return S_OK;
}
HRESULT NavigationCompletedArgs::get_NavigationId(UINT64* value) {
  if (!value) return E_POINTER;
  *value = id_;
  return S_OK;
}

NewWindowArgs::NewWindowArgs(std::wstring uri, bool user_initiated)
    : ComObject({&IID_ICoreWebView2NewWindowRequestedEventArgs}),
      uri_(std::move(uri)),
      user_initiated_(user_initiated) {}
HRESULT NewWindowArgs::get_Uri(LPWSTR* uri) {
  return give_string(uri_, uri);
}
HRESULT NewWindowArgs::put_NewWindow(ICoreWebView2* window) {
  // A null window clears the stored one.
  new_window_ = ComPtr<ICoreWebView2>::share(window);
  return S_OK;
}
// A null stored window comes back as null with S_OK; otherwise the caller gets its own reference.
HRESULT NewWindowArgs::get_NewWindow(ICoreWebView2** window) {
  if (!window) return E_POINTER;
  *window = new_window_.get();
  if (*window) (*window)->AddRef();
  return S_OK;
}
HRESULT NewWindowArgs::put_Handled(BOOL value) {
  handled_ = value != FALSE;
  return S_OK;
}
HRESULT NewWindowArgs::get_Handled(BOOL* value) {
  if (!value) return E_POINTER;
  *value = handled_;
  return S_OK;
}
HRESULT NewWindowArgs::get_IsUserInitiated(BOOL* value) {
  if (!value) return E_POINTER;
  *value = user_initiated_;
  return S_OK;
}
HRESULT NewWindowArgs::GetDeferral(ICoreWebView2Deferral** out) {
  if (!out) return E_POINTER;
  // Made without a callback, so Complete only marks it done; later calls return the same deferral.
  if (!deferral) deferral = make<Deferral>(nullptr);
  *out = deferral.get();
  (*out)->AddRef();
  return S_OK;
}

WebMessageArgs::WebMessageArgs(std::wstring source, std::wstring json, bool is_string, std::wstring text)
    : ComObject({&IID_ICoreWebView2WebMessageReceivedEventArgs}),
      source_(std::move(source)),
      json_(std::move(json)),
      is_string_(is_string),
      text_(std::move(text)) {}
HRESULT WebMessageArgs::get_Source(LPWSTR* value) {
  return give_string(source_, value);
}
HRESULT WebMessageArgs::get_WebMessageAsJson(LPWSTR* value) {
  return give_string(json_, value);
}
HRESULT WebMessageArgs::TryGetWebMessageAsString(LPWSTR* value) {
  if (!value) return E_POINTER;
  // A message that is not a string fails with E_INVALIDARG and a null output. Otherwise the
  // separate text_ is returned, not json_.
  if (!is_string_) {
    *value = nullptr;
    return E_INVALIDARG;
  }
  return give_string(text_, value);
}

ProcessFailedArgs::ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind)
    : ComObject({&IID_ICoreWebView2ProcessFailedEventArgs, &IID_ICoreWebView2ProcessFailedEventArgs2}),
      kind_(kind) {}
HRESULT ProcessFailedArgs::get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* value) {
  if (!value) return E_POINTER;
  *value = kind_;
  return S_OK;
}
// The reason is always CRASHED and the exit code always 1, whatever kind was given.
HRESULT ProcessFailedArgs::get_Reason(COREWEBVIEW2_PROCESS_FAILED_REASON* value) {
  if (!value) return E_POINTER;
  *value = COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED;
  return S_OK;
}
HRESULT ProcessFailedArgs::get_ExitCode(int* value) {
  if (!value) return E_POINTER;
  *value = 1;
  return S_OK;
}
HRESULT ProcessFailedArgs::get_ProcessDescription(LPWSTR* value) {
  return give_string(L"", value);
}

// The browser process failed (a normal exit is never reported alongside ProcessFailed).
BrowserExitArgs::BrowserExitArgs() : ComObject({&IID_ICoreWebView2BrowserProcessExitedEventArgs}) {}
// Every raise reports the FAILED kind and process id 0.
HRESULT BrowserExitArgs::get_BrowserProcessExitKind(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* value) {
  if (!value) return E_POINTER;
  *value = COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED;
  return S_OK;
}
HRESULT BrowserExitArgs::get_BrowserProcessId(UINT32* value) {
  if (!value) return E_POINTER;
  *value = 0;
  return S_OK;
}

StringCollection::StringCollection(std::vector<std::wstring> values)
    : ComObject({&IID_ICoreWebView2StringCollection}), values_(std::move(values)) {}
HRESULT StringCollection::get_Count(UINT32* value) {
  if (!value) return E_POINTER;
  *value = static_cast<UINT32>(values_.size());
  return S_OK;
}
HRESULT StringCollection::GetValueAtIndex(UINT32 index, LPWSTR* value) {
  // The index is bounds-checked before the value pointer is looked at: index 2 of a two-item list
  // gives E_INVALIDARG.
  if (index >= values_.size()) return E_INVALIDARG;
  return give_string(values_[index], value);
}

Certificate::Certificate(std::vector<std::wstring> chain)
    : ComObject({&IID_ICoreWebView2Certificate}), chain_(std::move(chain)) {}
HRESULT Certificate::ToPemEncoding(LPWSTR* value) {
  // The first chain entry stands for the server certificate, so an empty chain gives an empty
  // string. For the chain {leaf, issuer}, this returns leaf, and the collection below has a count
  // of 2.
  return give_string(chain_.empty() ? L"" : chain_.front(), value);
}
HRESULT Certificate::get_PemEncodedIssuerCertificateChain(ICoreWebView2StringCollection** value) {
  if (!value) return E_POINTER;
  ComPtr<StringCollection> collection = make<StringCollection>(chain_);
  *value = collection.get();
  (*value)->AddRef();
  return S_OK;
}

CertificateErrorArgs::CertificateErrorArgs(COREWEBVIEW2_WEB_ERROR_STATUS status, std::wstring uri,
                                           std::vector<std::wstring> chain)
    : ComObject({&IID_ICoreWebView2ServerCertificateErrorDetectedEventArgs}),
      status_(status),
      uri_(std::move(uri)),
      certificate_(make<Certificate>(std::move(chain))) {}
HRESULT CertificateErrorArgs::get_ErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) {
  if (!value) return E_POINTER;
  *value = status_;
  return S_OK;
}
HRESULT CertificateErrorArgs::get_RequestUri(LPWSTR* value) {
  return give_string(uri_, value);
}
HRESULT CertificateErrorArgs::get_ServerCertificate(ICoreWebView2Certificate** value) {
  if (!value) return E_POINTER;
  *value = certificate_.get();
  (*value)->AddRef();
  return S_OK;
}
HRESULT CertificateErrorArgs::get_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION* value) {
  if (!value) return E_POINTER;
  *value = action_;
  return S_OK;
}
HRESULT CertificateErrorArgs::put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION value) {
  action_ = value;
  return S_OK;
}
HRESULT CertificateErrorArgs::GetDeferral(ICoreWebView2Deferral** out) {
  if (!out) return E_POINTER;
  // Same lazy deferral as NewWindowArgs: created on the first call with no callback and shared
  // after that.
  if (!deferral) deferral = make<Deferral>(nullptr);
  *out = deferral.get();
  (*out)->AddRef();
  return S_OK;
}

}  // namespace zunri_standin
