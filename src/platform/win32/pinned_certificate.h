#pragma once
// The test CA of a test build, in one place for the web views' certificate check and the
// update client's (WinHTTP): its PEM file is read here, and one rule says when a server's
// certificate is accepted through it. The rule: the chain built from the server's certificate,
// the intermediates the server sent and the CA ends at the CA, each certificate signed by the
// next up to one signed by the CA (or the CA itself), and it passes the TLS server policy for the
// host (name, dates, usage) with only the unknown-authority check relaxed. Nothing else makes a
// certificate acceptable. Windows only; part of the operating-system services (no display).

// clang-format off
#include <windows.h>  // first: the others build on it
#include <wincrypt.h>
// clang-format on

#include <memory>
#include <string>
#include <vector>

#include "support/result.h"

namespace zunri::platform::win32 {

struct CertificateFree {
  void operator()(const CERT_CONTEXT* certificate) const { CertFreeCertificateContext(certificate); }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateFree>;

class PinnedCa {
 public:
  // The first certificate of the PEM file at `path`.
  static Result<PinnedCa> read(const std::string& path);

  const CERT_CONTEXT* certificate() const { return ca_.get(); }
  // The rule above for `server`, with the intermediates of `intermediates` (may be null).
  Status accepts(const CERT_CONTEXT* server, HCERTSTORE intermediates, const std::string& host) const;
  // The same for a chain of PEM texts, the server's certificate first (as a web engine hands it over).
  Status accepts(const std::vector<std::string>& chain_pem, const std::string& host) const;

 private:
  explicit PinnedCa(Certificate ca) : ca_(std::move(ca)) {}
  Certificate ca_;
};

// The signature part of the rule alone: whether each certificate of `chain_pem` (PEM texts, the
// server's first) is signed by the next up to one signed by the CA of `ca_pem` (or the CA itself).
bool vouched_by_ca(const std::vector<std::string>& chain_pem, const std::string& ca_pem);

// The text of a PEM file (at most 1 MiB), or empty when it cannot be read.
std::string read_pem_file(const std::string& path);

}  // namespace zunri::platform::win32
