#pragma once
// The event arguments the stand-in raises: navigation starting and completed, new-window
// requests, web messages, process failures, and the deferral of deferrable events.

#include <functional>
#include <string>

#include "com.h"

namespace zunri_standin {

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
  NavigationStartingArgs(std::wstring uri, bool user_initiated, uint64_t id);
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override;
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
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override;
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
  bool handled() const { return handled_; }
  bool new_window_set() const { return static_cast<bool>(new_window_); }
  Ref<Deferral> deferral;  // set once the host took one

 private:
  std::wstring uri_;
  bool user_initiated_;
  bool handled_ = false;
  Ref<ICoreWebView2> new_window_;
};

class WebMessageArgs : public ComObject<StubICoreWebView2WebMessageReceivedEventArgs> {
 public:
  // `json` is the message as JSON; `text` is set when the page posted a string.
  WebMessageArgs(std::wstring source, std::wstring json, bool is_string, std::wstring text);
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override;

 private:
  std::wstring source_, json_;
  bool is_string_;
  std::wstring text_;
};

class ProcessFailedArgs : public ComObject<StubICoreWebView2ProcessFailedEventArgs2> {
 public:
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* value) override;
  HRESULT STDMETHODCALLTYPE get_Reason(COREWEBVIEW2_PROCESS_FAILED_REASON* value) override;
  HRESULT STDMETHODCALLTYPE get_ExitCode(int* value) override;
  HRESULT STDMETHODCALLTYPE get_ProcessDescription(LPWSTR* value) override;

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

}  // namespace zunri_standin
