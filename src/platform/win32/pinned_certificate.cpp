// The test CA: reading its PEM file and the one rule by which it vouches for a server, with the
// system's own chain engine and signature check.

#include "platform/win32/pinned_certificate.h"

#include <winhttp.h>  // SECURITY_FLAG_IGNORE_UNKNOWN_CA, the policy's relaxed check

#include <algorithm>

#include "support/windows_text.h"

namespace zunri::platform::win32 {
namespace {

using support::widen;
using support::windows_error_text;

// Reading stops once the text reaches this size. The test comes before each append, so up to one
// more buffer of 4096 bytes can be kept.
constexpr size_t kMaxPemBytes = 1u << 20;

// These deleters let unique_ptr close stores and free chains on every return path of accepts.
struct StoreClose {
  void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};
using Store = std::unique_ptr<void, StoreClose>;

struct ChainFree {
  void operator()(const CERT_CHAIN_CONTEXT* chain) const { CertFreeCertificateChain(chain); }
};
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree>;

// It must run right after the failing Windows call, because GetLastError reports only the thread's
// most recent error.
std::string last_error(const std::string& what) {
  return what + ": " + windows_error_text(GetLastError());
}

// The first call passes no buffer and only learns the decoded size; the second call decodes into a
// buffer of that size. CRYPT_STRING_BASE64HEADER decodes the text between the BEGIN and END lines.
// The result is an empty Certificate when decoding or parsing fails.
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
  // Compares the DER encodings byte for byte. The length test comes first, so equal never reads
  // past the shorter encoding.
  return a->cbCertEncoded == b->cbCertEncoded &&
         std::equal(a->pbCertEncoded, a->pbCertEncoded + a->cbCertEncoded, b->pbCertEncoded);
}

// `subject` carries a signature made with `issuer`'s key.
bool signed_by(const CERT_CONTEXT* subject, const CERT_CONTEXT* issuer) {
  // Only the signature is checked against the issuer's public key; dates, names and usage are not.
  return CryptVerifyCertificateSignatureEx(
             0, X509_ASN_ENCODING, CRYPT_VERIFY_CERT_SIGN_SUBJECT_CERT, const_cast<CERT_CONTEXT*>(subject),
             CRYPT_VERIFY_CERT_SIGN_ISSUER_CERT, const_cast<CERT_CONTEXT*>(issuer), 0, nullptr) != FALSE;
}

// Each certificate signed by the next, up to one signed by the CA (or the CA itself).
bool signatures_lead_to(const std::vector<const CERT_CONTEXT*>& chain, const CERT_CONTEXT* ca) {
  // Example: a chain [leaf, inter] where only inter is signed by the CA. At i=0 the leaf is
  // neither the CA nor signed by it, but it is signed by inter, so the walk moves on. At i=1 inter
  // is signed by the CA, so the result is true. An empty chain gives false.
  for (size_t i = 0; i < chain.size(); ++i) {
    if (same(chain[i], ca) || signed_by(chain[i], ca)) return true;
    // Reaching the last certificate without meeting the CA fails, as does any certificate that is
    // not signed by the one after it.
    if (i + 1 == chain.size() || !signed_by(chain[i], chain[i + 1])) return false;
  }
  return false;
}

// A PEM file's text, at most about 1 MiB of it.
Result<std::string> read_text(const std::string& path) {
  // The file is opened for reading while others may also read it. OPEN_EXISTING fails on a missing
  // file instead of creating one.
  HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(last_error("cannot read the CA file " + path));
  std::string text;
  char buffer[4096];
  DWORD read = 0;
  // The loop ends on a read failure, at end of file (a read of zero bytes), or once the limit is
  // reached. In each case the text read so far is returned.
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0 && text.size() < kMaxPemBytes) {
    text.append(buffer, read);
  }
  CloseHandle(file);
  return text;
}

}  // namespace

Result<PinnedCa> PinnedCa::read(const std::string& path) {
  auto text = read_text(path);
  if (!text) return fail(text.error());
  const std::string& pem = *text;
  // Asking only for the decoded size first separates a file with no PEM block from one whose PEM
  // block is not a valid certificate, so each gets its own message.
  DWORD der_size = 0;
  if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                            &der_size, nullptr, nullptr)) {
    return fail("the CA file " + path + " holds no PEM certificate");
  }
  Certificate ca = from_pem(pem);
  if (!ca) return fail(last_error("the CA file " + path + " holds no valid certificate"));
  return PinnedCa(std::move(ca));
}

// Builds a chain for the server certificate, with the CA and the server's intermediates as extra
// stores. It then requires the chain to end at the pinned CA by both identity and signatures, and
// finally runs the SSL policy for the host with an unknown root allowed.
Status PinnedCa::accepts(const CERT_CONTEXT* server, HCERTSTORE intermediates,
                         const std::string& host) const {
  // The server's own intermediates and the CA, as the places to build from.
  Store extra(CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
  // The CA gets its own memory store so it can join the collection beside the caller's
  // intermediates. A null intermediates store is allowed and simply left out.
  Store ca_store(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
  if (!extra || !ca_store ||
      !CertAddCertificateContextToStore(ca_store.get(), ca_.get(), CERT_STORE_ADD_ALWAYS, nullptr) ||
      !CertAddStoreToCollection(extra.get(), ca_store.get(), 0, 0) ||
      (intermediates && !CertAddStoreToCollection(extra.get(), intermediates, 0, 0))) {
    return fail(last_error("the certificate check could not be set up"));
  }
  // With zero-filled parameters no particular usage is requested. The default engine also searches
  // the system's stores, so the chain may end at a system root, which the root test below refuses
  // unless it is this CA.
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  const CERT_CHAIN_CONTEXT* raw_chain = nullptr;
  if (!CertGetCertificateChain(nullptr, server, nullptr, extra.get(), &para, 0, nullptr, &raw_chain)) {
    return fail(last_error("the server certificate chain could not be built"));
  }
  Chain chain(raw_chain);
  // Only the first simple chain is used. An empty chain or empty first chain is refused before
  // elements.back() is read.
  if (chain->cChain == 0 || chain->rgpChain[0]->cElement == 0) {
    return fail("the server certificate chain is empty");
  }
  const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
  std::vector<const CERT_CONTEXT*> elements;
  for (DWORD i = 0; i < simple->cElement; ++i) elements.push_back(simple->rgpElement[i]->pCertContext);
  // Elements run from the server certificate to the root, so the last one is the root.
  const CERT_CONTEXT* root = elements.back();
  // CertCompareCertificate compares issuer and serial number only, so the signature walk is also
  // needed to prove the root carries this CA's key.
  if (!CertCompareCertificate(X509_ASN_ENCODING, root->pCertInfo, ca_->pCertInfo) ||
      !signatures_lead_to(elements, ca_.get())) {
    return fail("the server certificate is not issued by a trusted authority");
  }

  // Names, dates and usage as for any TLS server; only the root's trust is ours to decide.
  HTTPSPolicyCallbackData ssl{};
  ssl.cbStruct = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  // The pinned root is not trusted by the system, so without this flag the policy would refuse
  // every chain that ends at it.
  ssl.fdwChecks = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
  // server_name must outlive the policy call, since pwszServerName points into its buffer.
  std::wstring server_name = widen(host);
  ssl.pwszServerName = server_name.data();
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  // A false return means the check could not run. A check that ran reports its verdict in
  // status.dwError instead.
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status)) {
    return fail(last_error("the server certificate could not be checked"));
  }
  if (status.dwError != 0) {
    return fail("the server certificate is not valid for " + host + ": " +
                windows_error_text(status.dwError));
  }
  return {};
}

// The first PEM is the server's certificate. Any later ones go into a memory store as possible
// intermediates, in any order, for the chain engine to pick from.
Status PinnedCa::accepts(const std::vector<std::string>& chain_pem, const std::string& host) const {
  if (chain_pem.empty()) return fail("the server sent no certificate");
  Certificate server = from_pem(chain_pem.front());
  if (!server) return fail("the server certificate cannot be read");
  Store intermediates(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
  if (!intermediates) return fail(last_error("the certificate check could not be set up"));
  for (size_t i = 1; i < chain_pem.size(); ++i) {
    Certificate issuer = from_pem(chain_pem[i]);
    if (!issuer) return fail("a certificate of the server's chain cannot be read");
    if (!CertAddCertificateContextToStore(intermediates.get(), issuer.get(), CERT_STORE_ADD_ALWAYS,
                                          nullptr)) {
      return fail(last_error("the certificate check could not be set up"));
    }
  }
  return accepts(server.get(), intermediates.get(), host);
}

// Checks only the signature path from the first certificate up to the CA, with no chain engine,
// dates, names or usage. An unreadable CA, an empty chain or any unreadable certificate gives
// false.
bool vouched_by_ca(const std::vector<std::string>& chain_pem, const std::string& ca_pem) {
  Certificate ca = from_pem(ca_pem);
  if (!ca || chain_pem.empty()) return false;
  // owned keeps each parsed certificate alive while chain holds its raw pointer. Moving the owning
  // pointer does not move the context it points to.
  std::vector<Certificate> owned;
  std::vector<const CERT_CONTEXT*> chain;
  for (const auto& pem : chain_pem) {
    Certificate certificate = from_pem(pem);
    if (!certificate) return false;
    chain.push_back(certificate.get());
    owned.push_back(std::move(certificate));
  }
  return signatures_lead_to(chain, ca.get());
}

// Any read failure becomes an empty string, so the caller cannot tell a missing file from an empty
// one.
std::string read_pem_file(const std::string& path) {
  auto text = read_text(path);
  return text ? *text : std::string();
}

}  // namespace zunri::platform::win32
