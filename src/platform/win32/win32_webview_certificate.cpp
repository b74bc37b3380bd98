// Test builds: a server certificate the engine refuses only for its unknown authority is
// allowed when it is for the service host and the pinned test CA accepts it by the same rule as
// the update client's (pinned_certificate.h). Every other refusal stands.

#include "platform/win32/pinned_certificate.h"
#include "platform/win32/win32_webview_host.h"
#include "support/url.h"

namespace zunri::platform::win32 {
namespace {

std::string host_of(const std::string& url) {
  auto parsed = support::parse(url);
  return parsed ? parsed->hostname() : std::string();
}

std::vector<std::string> chain_of(ICoreWebView2Certificate* certificate) {
  std::vector<std::string> chain;
  chain.push_back(string_of(certificate, &ICoreWebView2Certificate::ToPemEncoding));
  ComPtr<ICoreWebView2StringCollection> issuers;
  if (FAILED(certificate->get_PemEncodedIssuerCertificateChain(issuers.put())) || !issuers) return chain;
  UINT32 count = 0;
  issuers->get_Count(&count);
  for (UINT32 i = 0; i < count; ++i) {
    LPWSTR text = nullptr;
    if (FAILED(issuers->GetValueAtIndex(i, &text))) continue;
    std::string issuer = take_string(text);
    if (!chain.empty() && issuer == chain.front()) continue;  // the list may start with the server's own
    chain.push_back(std::move(issuer));
  }
  return chain;
}

}  // namespace

HRESULT decide_certificate_error(const Win32PlatformOptions& options,
                                 ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
  args->put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT);
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  args->get_ErrorStatus(&status);
  if (status != COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID) return S_OK;
  const std::string url =
      string_of(args, &ICoreWebView2ServerCertificateErrorDetectedEventArgs::get_RequestUri);
  if (host_of(url) != options.trusted_host) return S_OK;
  ComPtr<ICoreWebView2Certificate> certificate;
  if (FAILED(args->get_ServerCertificate(certificate.put())) || !certificate) return S_OK;
  auto ca = PinnedCa::read(options.trusted_ca_file);
  if (!ca || !ca->accepts(chain_of(certificate.get()), options.trusted_host)) return S_OK;
  args->put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW);
  return S_OK;
}

}  // namespace zunri::platform::win32
