#pragma once
// Test builds trust one extra CA for the service host. Whether a server's certificate chain
// (PEM texts, the server's certificate first) is vouched for by that CA: each certificate's
// signature is checked against the next one's key up to one signed by the CA (or the CA
// itself). Nothing else makes a certificate acceptable.

#include <string>
#include <vector>

namespace zunri::platform::win32 {

bool vouched_by_ca(const std::vector<std::string>& chain_pem, const std::string& ca_pem);

// The first PEM certificate of a file's text, or empty.
std::string read_pem_file(const std::string& path);

}  // namespace zunri::platform::win32
