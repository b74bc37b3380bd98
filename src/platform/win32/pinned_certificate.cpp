// Checks a certificate chain against one pinned CA with the system's own signature check.

// clang-format off
#include <windows.h>  // first: the others build on it
#include <wincrypt.h>
// clang-format on

#include "platform/win32/pinned_certificate.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "support/windows_text.h"

namespace zunri::platform::win32 {
namespace {

struct ContextFree {
  void operator()(const CERT_CONTEXT* context) const { CertFreeCertificateContext(context); }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, ContextFree>;

Certificate from_pem(const std::string& pem) {
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                            &size, nullptr, nullptr)) {
    return nullptr;
  }
  std::string der(size, '\0');
  if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr)) {
    return nullptr;
  }
  return Certificate(CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                                  reinterpret_cast<const BYTE*>(der.data()), size));
}

bool same(const CERT_CONTEXT* a, const CERT_CONTEXT* b) {
  return a->cbCertEncoded == b->cbCertEncoded &&
         std::equal(a->pbCertEncoded, a->pbCertEncoded + a->cbCertEncoded, b->pbCertEncoded);
}

// `subject` carries a signature made with `issuer`'s key.
bool signed_by(const CERT_CONTEXT* subject, const CERT_CONTEXT* issuer) {
  return CryptVerifyCertificateSignatureEx(
             0, X509_ASN_ENCODING, CRYPT_VERIFY_CERT_SIGN_SUBJECT_CERT, const_cast<CERT_CONTEXT*>(subject),
             CRYPT_VERIFY_CERT_SIGN_ISSUER_CERT, const_cast<CERT_CONTEXT*>(issuer), 0, nullptr) != FALSE;
}

}  // namespace

bool vouched_by_ca(const std::vector<std::string>& chain_pem, const std::string& ca_pem) {
  Certificate ca = from_pem(ca_pem);
  if (!ca || chain_pem.empty()) return false;
  std::vector<Certificate> chain;
  for (const auto& pem : chain_pem) {
    Certificate certificate = from_pem(pem);
    if (!certificate) return false;
    chain.push_back(std::move(certificate));
  }
  for (size_t i = 0; i < chain.size(); ++i) {
    const CERT_CONTEXT* certificate = chain[i].get();
    if (same(certificate, ca.get())) return true;
    if (signed_by(certificate, ca.get())) return true;
    if (i + 1 == chain.size() || !signed_by(certificate, chain[i + 1].get())) return false;
  }
  return false;
}

std::string read_pem_file(const std::string& path) {
  FILE* file = _wfopen(support::widen(path).c_str(), L"rb");
  if (!file) return {};
  std::string text;
  char buffer[4096];
  size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, read);
  std::fclose(file);
  return text;
}

}  // namespace zunri::platform::win32
