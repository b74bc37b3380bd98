// The environment options and custom-scheme registrations, as the engine reads them: strings
// and arrays handed out are allocated with CoTaskMemAlloc and freed by the engine.

#include "platform/win32/webview2_options.h"

namespace zunri::platform::win32 {
namespace {

// The engine version of the SDK the host is built on (1.0.2903.40): the oldest runtime that
// has every interface the host asks for.
constexpr wchar_t kTargetBrowserVersion[] = L"131.0.2903.40";

HRESULT give_bool(BOOL value, BOOL* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

// COM objects end through their own Release: the interfaces' destructors need not be virtual.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CustomSchemeRegistration final : public ComObject<ICoreWebView2CustomSchemeRegistration> {
 public:
  explicit CustomSchemeRegistration(const SchemeRegistration& registration)
      : ComObject({&IID_ICoreWebView2CustomSchemeRegistration}),
        scheme_(support::widen(registration.scheme)) {
    for (const auto& origin : registration.allowed_origins) origins_.push_back(support::widen(origin));
  }

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return give_string(scheme_, name); }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override {
    return give_bool(treat_as_secure_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) override {
    treat_as_secure_ = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override {
    return give_bool(has_authority_, value);
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL value) override {
    has_authority_ = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (!count || !origins) return E_POINTER;
    *count = 0;
    *origins = nullptr;
    if (origins_.empty()) return S_OK;
    auto* array = static_cast<LPWSTR*>(CoTaskMemAlloc(origins_.size() * sizeof(LPWSTR)));
    if (!array) return E_OUTOFMEMORY;
    for (size_t i = 0; i < origins_.size(); ++i) {
      if (FAILED(give_string(origins_[i], &array[i]))) {
        for (size_t j = 0; j < i; ++j) CoTaskMemFree(array[j]);
        CoTaskMemFree(array);
        return E_OUTOFMEMORY;
      }
    }
    *count = static_cast<UINT32>(origins_.size());
    *origins = array;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
    if (count && !origins) return E_POINTER;
    origins_.clear();
    for (UINT32 i = 0; i < count; ++i) origins_.emplace_back(origins[i] ? origins[i] : L"");
    return S_OK;
  }

 private:
  std::wstring scheme_;
  std::vector<std::wstring> origins_;
  // Secure, or an https page's request is blocked as mixed content; with an authority, so the
  // scheme's pages have an origin of their own (scheme://host).
  BOOL treat_as_secure_ = TRUE;
  BOOL has_authority_ = TRUE;
};

// Implements the base options and the custom-scheme part (Options4); the engine asks for any
// other part with QueryInterface and takes "no such interface" as "defaults".
class EnvironmentOptions final
    : public ComObject<ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions4> {
 public:
  explicit EnvironmentOptions(const std::vector<SchemeRegistration>& schemes)
      : ComObject({&IID_ICoreWebView2EnvironmentOptions, &IID_ICoreWebView2EnvironmentOptions4}) {
    for (const auto& scheme : schemes) {
      registrations_.push_back(
          ComPtr<ICoreWebView2CustomSchemeRegistration>::adopt(new CustomSchemeRegistration(scheme)));
    }
  }
  // ICoreWebView2EnvironmentOptions: no switches, the system's language, the SDK's version.
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return give_string(L"", value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return give_string(L"", value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return give_string(kTargetBrowserVersion, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override {
    return give_bool(FALSE, value);
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_NOTIMPL; }

  // ICoreWebView2EnvironmentOptions4: an array of referenced registrations; the engine
  // releases each and frees the array.
  HRESULT STDMETHODCALLTYPE
  GetCustomSchemeRegistrations(UINT32* count, ICoreWebView2CustomSchemeRegistration*** out) override {
    if (!count || !out) return E_POINTER;
    *count = 0;
    *out = nullptr;
    if (registrations_.empty()) return S_OK;
    auto* array = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(registrations_.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
    if (!array) return E_OUTOFMEMORY;
    for (size_t i = 0; i < registrations_.size(); ++i) {
      array[i] = registrations_[i].get();
      array[i]->AddRef();
    }
    *count = static_cast<UINT32>(registrations_.size());
    *out = array;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  SetCustomSchemeRegistrations(UINT32 count, ICoreWebView2CustomSchemeRegistration** in) override {
    if (count && !in) return E_POINTER;
    registrations_.clear();
    for (UINT32 i = 0; i < count; ++i)
      registrations_.push_back(ComPtr<ICoreWebView2CustomSchemeRegistration>::share(in[i]));
    return S_OK;
  }

 private:
  std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> registrations_;
};

#pragma GCC diagnostic pop

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(
    const std::vector<SchemeRegistration>& schemes) {
  return ComPtr<ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions(schemes));
}

}  // namespace zunri::platform::win32
