/*
 * Declares the COM classes of a web resource request event and of the response a handler builds,
 * plus the two pattern matchers for request filters and scheme registrations. A
 * WebResourceRequestedArgs holds a Request, which holds its RequestHeaders; a Response holds its
 * ResponseHeaders. Headers are ordered name/value pairs in which a name may repeat. The code that
 * raises the event calls handlers_returned() after the handlers run, then reads answered() and the
 * response member.
 */
#pragma once
// Web resource requests as the stand-in raises them (request, headers, body stream, deferral)
// and the responses the host makes with CreateWebResourceResponse.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "com.h"
#include "event_args.h"

namespace zunri_standin {

using HeaderList = std::vector<std::pair<std::wstring, std::wstring>>;

class HeaderIterator : public ComObject<StubICoreWebView2HttpHeadersCollectionIterator> {
 public:
  explicit HeaderIterator(HeaderList headers);
  HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override;
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has) override;

 private:
  // The iterator's own copy, taken when it is made, so changes to the source list after that don't
  // reach it.
  HeaderList headers_;
  // Index of the current header, starting at 0 and never greater than headers_.size().
  size_t at_ = 0;
};

class RequestHeaders : public ComObject<StubICoreWebView2HttpRequestHeaders> {
 public:
  explicit RequestHeaders(HeaderList headers);
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name,
                                       ICoreWebView2HttpHeadersCollectionIterator** value) override;
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override;
  HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) override;
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** value) override;

 private:
  // Ordered, with duplicates allowed until SetHeader collapses a name to one entry at the end.
  HeaderList headers_;
};

class ResponseHeaders : public ComObject<StubICoreWebView2HttpResponseHeaders> {
 public:
  ResponseHeaders();
  HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override;
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name,
                                       ICoreWebView2HttpHeadersCollectionIterator** value) override;
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** value) override;
  // Public so Response's constructor can fill it from the parsed header text without going through
  // AppendHeader.
  HeaderList headers;
};

class Response : public ComObject<StubICoreWebView2WebResourceResponse> {
 public:
  Response(IStream* content, int status, std::wstring reason, const std::wstring& headers);
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override;
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override;
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override;
  HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override;
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override;
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override;

  // Null when the response was made without a body or was given a null stream.
  ComPtr<IStream> content;
  int status;
  std::wstring reason;
  // Made in the constructor and never reset, so get_Headers always has an object to return.
  ComPtr<ResponseHeaders> header_object;
};

class Request : public ComObject<StubICoreWebView2WebResourceRequest> {
 public:
  Request(std::wstring uri, std::wstring method, HeaderList headers, const std::string* body);
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override;
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) override;
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override;
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override;

 private:
  std::wstring uri_, method_;
  ComPtr<RequestHeaders> headers_;
  // Null when the request was built without a body; put_Content may also set null.
  ComPtr<IStream> content_;
};

class WebResourceRequestedArgs : public ComObject<StubICoreWebView2WebResourceRequestedEventArgs2> {
 public:
  WebResourceRequestedArgs(ComPtr<Request> request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context);
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override;
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override;
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override;
  HRESULT STDMETHODCALLTYPE
  get_RequestedSourceKind(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS* kind) override;

  // The request is answered: no deferral was taken when the handlers returned, or it completed.
  bool answered() const { return handlers_done_ && (!deferral_ || deferral_->completed()); }
  // answered() can't be true before this call; if a deferral was taken, answered() also waits for
  // that deferral to complete.
  void handlers_returned() { handlers_done_ = true; }
  // Set by put_Response and left null when no handler gives a response.
  ComPtr<ICoreWebView2WebResourceResponse> response;

 private:
  ComPtr<Request> request_;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
  // Null until a handler calls GetDeferral.
  ComPtr<Deferral> deferral_;
  // False until handlers_returned() is called.
  bool handlers_done_ = false;
};

// Glob over a whole URI as WebResourceRequested filters match: `*` any run, `?` one
// character, `\*` and `\?` the characters themselves.
bool filter_matches(const std::wstring& pattern, const std::wstring& uri);
// An allowed-origin pattern of a custom scheme registration: `*` any run, `?` zero or one
// character.
bool origin_allowed(const std::string& pattern, const std::string& origin);

}  // namespace zunri_standin
