/*
 * Implements the COM objects of a web resource request and its response: header collections and
 * their iterators, the request with its body stream, the response built from a header text, and
 * the event args that give both to a handler. Request and response headers are ordered name/value
 * lists whose names compare case-insensitively. The shared helpers in the anonymous namespace do
 * every lookup and build every iterator. An iterator walks a copy of the list made when the
 * iterator is created. The event args hold the request, the response a handler puts, and an
 * optional deferral that decides when the request counts as answered.
 */
#include "web_resource.h"

#include <shlwapi.h>

#include <cwctype>

#include "runtime.h"

namespace zunri_standin {
namespace {

// A null name matches nothing, so lookups with null find no header and RemoveHeader(null) removes
// none.
bool same_name(const std::wstring& a, LPCWSTR b) {
  return b && _wcsicmp(a.c_str(), b) == 0;
}

// Every header of that name, in list order, with duplicates kept; e.g.
// [("Set-Cookie","a"),("Accept","x"),("set-cookie","b")] with "SET-COOKIE" gives both cookie
// pairs.
HeaderList matching(const HeaderList& headers, LPCWSTR name) {
  HeaderList found;
  for (const auto& header : headers) {
    if (same_name(header.first, name)) found.push_back(header);
  }
  return found;
}

// The list is taken by value, so the iterator walks a snapshot, and later SetHeader or
// RemoveHeader calls don't change what it yields; the AddRef gives the caller a reference of its
// own besides the local ComPtr's.
HRESULT iterator_over(HeaderList headers, ICoreWebView2HttpHeadersCollectionIterator** out) {
  if (!out) return E_POINTER;
  ComPtr<HeaderIterator> iterator = make<HeaderIterator>(std::move(headers));
  *out = iterator.get();
  (*out)->AddRef();
  return S_OK;
}

// The first header of that name; a missing name fails with HRESULT_FROM_WIN32(ERROR_NOT_FOUND)
// and a null value (a choice: the documentation is silent).
HRESULT first_header(const HeaderList& headers, LPCWSTR name, LPWSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  for (const auto& header : headers) {
    // Only the first match is returned even when the name repeats; GetHeaders gives all of them.
    if (same_name(header.first, name)) return give_string(header.second, value);
  }
  return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
}

// A null name or an empty list gives FALSE with S_OK.
HRESULT contains(const HeaderList& headers, LPCWSTR name, BOOL* value) {
  if (!value) return E_POINTER;
  *value = !matching(headers, name).empty();
  return S_OK;
}

}  // namespace

HeaderIterator::HeaderIterator(HeaderList headers)
    : ComObject({&IID_ICoreWebView2HttpHeadersCollectionIterator}), headers_(std::move(headers)) {}
// Fails with ERROR_INVALID_INDEX once MoveNext has passed the last header, and at once for an
// empty list.
HRESULT HeaderIterator::GetCurrentHeader(LPWSTR* name, LPWSTR* value) {
  if (!name || !value) return E_POINTER;
  if (at_ >= headers_.size()) return HRESULT_FROM_WIN32(ERROR_INVALID_INDEX);
  give_string(headers_[at_].first, name);
  return give_string(headers_[at_].second, value);
}
HRESULT HeaderIterator::get_HasCurrentHeader(BOOL* has) {
  if (!has) return E_POINTER;
  *has = at_ < headers_.size();
  return S_OK;
}
HRESULT HeaderIterator::MoveNext(BOOL* has) {
  if (!has) return E_POINTER;
  // at_ stops at size(), so with two headers successive calls report TRUE, FALSE, FALSE.
  if (at_ < headers_.size()) ++at_;
  *has = at_ < headers_.size();
  return S_OK;
}

RequestHeaders::RequestHeaders(HeaderList headers)
    : ComObject({&IID_ICoreWebView2HttpRequestHeaders}), headers_(std::move(headers)) {}
HRESULT RequestHeaders::GetHeader(LPCWSTR name, LPWSTR* value) {
  return first_header(headers_, name, value);
}
HRESULT RequestHeaders::GetHeaders(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** value) {
  return iterator_over(matching(headers_, name), value);
}
HRESULT RequestHeaders::Contains(LPCWSTR name, BOOL* value) {
  return contains(headers_, name, value);
}
// Replaces every header of that name, in any case, with one entry at the end, so the header moves:
// [("A","1"),("B","2")] then SetHeader("a","3") gives [("B","2"),("a","3")].
HRESULT RequestHeaders::SetHeader(LPCWSTR name, LPCWSTR value) {
  if (!name || !value) return E_INVALIDARG;
  RemoveHeader(name);
  headers_.emplace_back(name, value);
  return S_OK;
}
HRESULT RequestHeaders::RemoveHeader(LPCWSTR name) {
  std::erase_if(headers_, [&](const auto& header) { return same_name(header.first, name); });
  return S_OK;
}
HRESULT RequestHeaders::GetIterator(ICoreWebView2HttpHeadersCollectionIterator** value) {
  return iterator_over(headers_, value);
}

ResponseHeaders::ResponseHeaders() : ComObject({&IID_ICoreWebView2HttpResponseHeaders}) {}
// Appends without looking for an existing header, so repeated names stay as separate entries, in
// order.
HRESULT ResponseHeaders::AppendHeader(LPCWSTR name, LPCWSTR value) {
  if (!name || !value) return E_INVALIDARG;
  headers.emplace_back(name, value);
  return S_OK;
}
HRESULT ResponseHeaders::Contains(LPCWSTR name, BOOL* value) {
  return contains(headers, name, value);
}
HRESULT ResponseHeaders::GetHeader(LPCWSTR name, LPWSTR* value) {
  return first_header(headers, name, value);
}
HRESULT ResponseHeaders::GetHeaders(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** value) {
  return iterator_over(matching(headers, name), value);
}
HRESULT ResponseHeaders::GetIterator(ICoreWebView2HttpHeadersCollectionIterator** value) {
  return iterator_over(headers, value);
}

// The headers text: one "Name: value" per line; lines end with "\n" or "\r\n" (both taken,
// a choice: the samples use "\n"); a line without a colon is dropped.
Response::Response(IStream* body, int status_code, std::wstring reason_phrase, const std::wstring& headers)
    : ComObject({&IID_ICoreWebView2WebResourceResponse}),
      content(ComPtr<IStream>::share(body)),
      status(status_code),
      reason(std::move(reason_phrase)),
      header_object(make<ResponseHeaders>()) {
  // Each pass takes one line up to the next '\n' or the text's end; "A: 1\r\nB:2\nbad" gives
  // ("A","1") and ("B","2"). Only leading spaces are stripped, and only from the value; the name
  // is kept as written. An empty text adds no header.
  size_t start = 0;
  while (start < headers.size()) {
    size_t end = headers.find(L'\n', start);
    if (end == std::wstring::npos) end = headers.size();
    std::wstring line = headers.substr(start, end - start);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    const size_t colon = line.find(L':');
    if (colon != std::wstring::npos) {
      std::wstring value = line.substr(colon + 1);
      while (!value.empty() && value.front() == L' ') value.erase(0, 1);
      header_object->headers.emplace_back(line.substr(0, colon), value);
    }
    // After the last line start goes past or onto size(), which ends the loop, so a trailing '\n'
    // adds no empty line.
    start = end + 1;
  }
}
HRESULT Response::get_Content(IStream** out) {
  if (!out) return E_POINTER;
  *out = content.get();
  if (*out) (*out)->AddRef();
  return S_OK;
}
HRESULT Response::put_Content(IStream* body) {
  content = ComPtr<IStream>::share(body);
  return S_OK;
}
HRESULT Response::get_Headers(ICoreWebView2HttpResponseHeaders** out) {
  if (!out) return E_POINTER;
  *out = header_object.get();
  (*out)->AddRef();
  return S_OK;
}
HRESULT Response::get_StatusCode(int* out) {
  if (!out) return E_POINTER;
  *out = status;
  return S_OK;
}
HRESULT Response::put_StatusCode(int value) {
  status = value;
  return S_OK;
}
HRESULT Response::get_ReasonPhrase(LPWSTR* out) {
  return give_string(reason, out);
}
HRESULT Response::put_ReasonPhrase(LPCWSTR value) {
  // Null clears the phrase to empty rather than failing, as put_Uri and put_Method do.
  reason = value ? value : L"";
  return S_OK;
}

Request::Request(std::wstring uri, std::wstring method, HeaderList headers, const std::string* body)
    : ComObject({&IID_ICoreWebView2WebResourceRequest}),
      uri_(std::move(uri)),
      method_(std::move(method)),
      headers_(make<RequestHeaders>(std::move(headers))) {
  // Without a body content_ stays null. SHCreateMemStream copies the bytes, so the stream doesn't
  // need body to outlive the request.
  if (body) {
    // A memory stream that any thread may read (the host may read the body off its UI thread).
    content_ = ComPtr<IStream>::adopt(
        SHCreateMemStream(reinterpret_cast<const BYTE*>(body->data()), static_cast<UINT>(body->size())));
  }
}
HRESULT Request::get_Uri(LPWSTR* uri) {
  return give_string(uri_, uri);
}
HRESULT Request::put_Uri(LPCWSTR uri) {
  uri_ = uri ? uri : L"";
  return S_OK;
}
HRESULT Request::get_Method(LPWSTR* method) {
  return give_string(method_, method);
}
HRESULT Request::put_Method(LPCWSTR method) {
  method_ = method ? method : L"";
  return S_OK;
}
HRESULT Request::get_Content(IStream** content) {
  if (!content) return E_POINTER;
  *content = content_.get();
  if (*content) (*content)->AddRef();
  return S_OK;
}
HRESULT Request::put_Content(IStream* content) {
  content_ = ComPtr<IStream>::share(content);
  return S_OK;
}
HRESULT Request::get_Headers(ICoreWebView2HttpRequestHeaders** headers) {
  if (!headers) return E_POINTER;
  *headers = headers_.get();
  (*headers)->AddRef();
  return S_OK;
}

WebResourceRequestedArgs::WebResourceRequestedArgs(ComPtr<Request> request,
                                                   COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
    : ComObject({&IID_ICoreWebView2WebResourceRequestedEventArgs,
                 &IID_ICoreWebView2WebResourceRequestedEventArgs2}),
      request_(std::move(request)),
      context_(context) {}
HRESULT WebResourceRequestedArgs::get_Request(ICoreWebView2WebResourceRequest** out) {
  if (!out) return E_POINTER;
  *out = request_.get();
  (*out)->AddRef();
  return S_OK;
}
HRESULT WebResourceRequestedArgs::get_Response(ICoreWebView2WebResourceResponse** out) {
  if (!out) return E_POINTER;
  *out = response.get();
  if (*out) (*out)->AddRef();
  return S_OK;
}
HRESULT WebResourceRequestedArgs::put_Response(ICoreWebView2WebResourceResponse* value) {
  // Alone among the setters here, put_Response goes through check_thread, passing its interface
  // method's name.
  check_thread("ICoreWebView2WebResourceRequestedEventArgs::put_Response");
  response = ComPtr<ICoreWebView2WebResourceResponse>::share(value);
  return S_OK;
}
HRESULT WebResourceRequestedArgs::GetDeferral(ICoreWebView2Deferral** out) {
  if (!out) return E_POINTER;
  // Made on the first call and reused, so every call in one event returns the same deferral and
  // answered() waits on that one.
  if (!deferral_) deferral_ = make<Deferral>(nullptr);
  *out = deferral_.get();
  (*out)->AddRef();
  return S_OK;
}
HRESULT WebResourceRequestedArgs::get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) {
  if (!out) return E_POINTER;
  *out = context_;
  return S_OK;
}
HRESULT WebResourceRequestedArgs::get_RequestedSourceKind(
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS* out) {
  if (!out) return E_POINTER;
  *out = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
  return S_OK;
}

bool filter_matches(const std::wstring& pattern, const std::wstring& uri) {
  // Iterative glob with one backtrack point for the last `*`.
  size_t p = 0, u = 0, star = std::wstring::npos, resume = 0;
  while (u < uri.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = u;
      continue;
    }
    if (p < pattern.size()) {
      wchar_t want = pattern[p];
      size_t width = 1;
      bool any = want == L'?';
      // A backslash escapes only '*' or '?'; before any other character, or at the pattern's end,
      // it is compared as a literal backslash, so "\*" matches only the URI "*".
      if (want == L'\\' && p + 1 < pattern.size() && (pattern[p + 1] == L'*' || pattern[p + 1] == L'?')) {
        want = pattern[p + 1];
        width = 2;
        any = false;
      }
      if (any || want == uri[u]) {
        p += width;
        ++u;
        continue;
      }
    }
    // On a mismatch with a '*' seen, the star is retried one URI character further on: "a*c"
    // against "abc" matches 'a', records star 1 and resume 1, fails 'c' against 'b', resumes at
    // u=2, matches 'c' and ends with p=3, the pattern's size.
    if (star == std::wstring::npos) return false;
    p = star + 1;
    u = ++resume;
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

bool origin_allowed(const std::string& pattern, const std::string& origin) {
  // Backtracking is fine for the few short patterns a registration holds.
  const auto match = [&](auto&& self, size_t p, size_t o) -> bool {
    if (p == pattern.size()) return o == origin.size();
    // '*' either ends here or takes one more origin character; '?' either skips or takes exactly
    // one, so "a?c" matches "ac" and "abc" but not "abbc". Other characters compare
    // case-insensitively.
    if (pattern[p] == '*') return self(self, p + 1, o) || (o < origin.size() && self(self, p, o + 1));
    if (pattern[p] == '?') return self(self, p + 1, o) || (o < origin.size() && self(self, p + 1, o + 1));
    return o < origin.size() && std::towlower(pattern[p]) == std::towlower(origin[o]) &&
           self(self, p + 1, o + 1);
  };
  return match(match, 0, 0);
}

}  // namespace zunri_standin
