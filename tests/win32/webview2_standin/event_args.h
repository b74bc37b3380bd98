#pragma once
// The event arguments the stand-in raises: navigation starting and completed, new-window
// requests, web messages, process failures, and the deferral of deferrable events.

#include <functional>
#include <string>
#include <vector>

#include "com.h"

namespace zunri_standin {

// Keeps the callback given at construction for when a deferred event is finished; completed_
// starts false, so completed() reads false until the class's own code marks it done.
class Deferral : public ComObject<StubICoreWebView2Deferral> {
 public:
  explicit Deferral(std::function<void()> on_complete);
  HRESULT STDMETHODCALLTYPE Complete() override;
  bool completed() const { return completed_; }

 private:
  std::function<void()> on_complete_;
  bool completed_ = false;
};

class NavigationStartingArgs : public ComObject<StubICoreWebView2NavigationStartingEventArgs> {
 public:
  // Takes a plain uint64_t id for get_NavigationId, as NavigationCompletedArgs does, so the
  // starting and completed events of one navigation can report the same number.
  NavigationStartingArgs(std::wstring uri, bool user_initiated, uint64_t id);
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override;
  // cancel_ is private and starts false, and the constructor takes no cancel value, so cancelled()
  // stays false unless the host goes through put_Cancel.
  bool cancelled() const { return cancel_; }

 private:
  std::wstring uri_;
  bool user_initiated_;
  uint64_t id_;
  bool cancel_ = false;
};

class NavigationCompletedArgs : public ComObject<StubICoreWebView2NavigationCompletedEventArgs> {
 public:
  NavigationCompletedArgs(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, uint64_t id);
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) override;
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override;

 private:
  bool success_;
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
  uint64_t id_;
};

class NewWindowArgs : public ComObject<StubICoreWebView2NewWindowRequestedEventArgs> {
 public:
  NewWindowArgs(std::wstring uri, bool user_initiated);
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override;
  // new_window_ starts empty and is private, so get_NewWindow can only answer what a put_NewWindow
  // call stored.
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override;
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
  bool handled() const { return handled_; }
  // Uses ComPtr's bool conversion: true once a non-null window pointer is held, false while
  // new_window_ is still empty.
  bool new_window_set() const { return static_cast<bool>(new_window_); }
  ComPtr<Deferral> deferral;  // set once the host took one

 private:
  std::wstring uri_;
  bool user_initiated_;
  bool handled_ = false;
  ComPtr<ICoreWebView2> new_window_;
};

class WebMessageArgs : public ComObject<StubICoreWebView2WebMessageReceivedEventArgs> {
 public:
  // `json` is the message as JSON; `text` is set when the page posted a string.
  WebMessageArgs(std::wstring source, std::wstring json, bool is_string, std::wstring text);
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override;
  // is_string_ is kept apart from text_, so a page that posted an empty string can still be told
  // from a message that was not a string at all.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override;

 private:
  std::wstring source_, json_;
  bool is_string_;
  std::wstring text_;
};

class ProcessFailedArgs : public ComObject<StubICoreWebView2ProcessFailedEventArgs2> {
 public:
  // Only the kind has a field; reason, exit code and description have none, so their getters
  // cannot differ from one instance to another.
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* value) override;
  HRESULT STDMETHODCALLTYPE get_Reason(COREWEBVIEW2_PROCESS_FAILED_REASON* value) override;
  HRESULT STDMETHODCALLTYPE get_ExitCode(int* value) override;
  HRESULT STDMETHODCALLTYPE get_ProcessDescription(LPWSTR* value) override;

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

class BrowserExitArgs : public ComObject<StubICoreWebView2BrowserProcessExitedEventArgs> {
 public:
  // No fields and no constructor parameters, so every instance answers both getters alike.
  BrowserExitArgs();
  HRESULT STDMETHODCALLTYPE
  get_BrowserProcessExitKind(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* value) override;
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) override;
};

class StringCollection : public ComObject<StubICoreWebView2StringCollection> {
 public:
  // Keeps the strings in the order given, which is the order the index of GetValueAtIndex counts
  // in.
  explicit StringCollection(std::vector<std::wstring> values);
  HRESULT STDMETHODCALLTYPE get_Count(UINT32* value) override;
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, LPWSTR* value) override;

 private:
  std::vector<std::wstring> values_;
};

// A server certificate as PEM texts: the server's own first, then its issuers up to the root.
// The issuer chain starts with the server's own certificate, as the runtime's does.
class Certificate : public ComObject<StubICoreWebView2Certificate> {
 public:
  explicit Certificate(std::vector<std::wstring> chain);
  HRESULT STDMETHODCALLTYPE ToPemEncoding(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE
  get_PemEncodedIssuerCertificateChain(ICoreWebView2StringCollection** value) override;

 private:
  // Element 0 is the server's own certificate; ToPemEncoding and the issuer chain both draw from
  // this one vector.
  std::vector<std::wstring> chain_;
};

class CertificateErrorArgs : public ComObject<StubICoreWebView2ServerCertificateErrorDetectedEventArgs> {
 public:
  // The chain parameter takes the same server-first order that Certificate expects.
  CertificateErrorArgs(COREWEBVIEW2_WEB_ERROR_STATUS status, std::wstring uri,
                       std::vector<std::wstring> chain);
  HRESULT STDMETHODCALLTYPE get_ErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) override;
  HRESULT STDMETHODCALLTYPE get_RequestUri(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_ServerCertificate(ICoreWebView2Certificate** value) override;
  HRESULT STDMETHODCALLTYPE get_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION* value) override;
  HRESULT STDMETHODCALLTYPE put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION value) override;
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
  COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION action() const { return action_; }
  ComPtr<Deferral> deferral;  // set once the host took one

 private:
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
  std::wstring uri_;
  ComPtr<Certificate> certificate_;
  // Starts at the DEFAULT action, so a host that neither sets Action nor takes a deferral leaves
  // action() at DEFAULT.
  COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION action_ = COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT;
};

}  // namespace zunri_standin
