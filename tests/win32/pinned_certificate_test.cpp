// The pinned test CA against wine's real signature check: a chain is vouched for only when
// each certificate is signed by the next up to one signed by the CA; a look-alike CA of the
// same name, a chain that merely lists the CA, or a missing link is refused.

#include "platform/win32/pinned_certificate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zunri::platform::win32 {
namespace {

std::string cert(const std::string& name) {
  // The test's folder on the Linux side, seen by wine on drive Z.
  const std::string text = read_pem_file(std::string("Z:") + ZUNRI_CERTS_DIR + "/" + name + ".pem");
  EXPECT_NE(text.find("BEGIN CERTIFICATE"), std::string::npos) << name;
  return text;
}

TEST(PinnedCertificate, OnlyChainsSignedUpToTheCaAreVouchedFor) {
  struct Case {
    const char* what;
    std::vector<std::string> chain;
    const char* ca;
    bool vouched;
  };
  const Case cases[] = {
      {"leaf and CA", {"leaf", "ca"}, "ca", true},
      {"leaf alone, signed by the CA", {"leaf"}, "ca", true},
      {"through an intermediate, CA listed", {"leaf_via_intermediate", "intermediate", "ca"}, "ca", true},
      {"through an intermediate", {"leaf_via_intermediate", "intermediate"}, "ca", true},
      {"the CA itself", {"ca"}, "ca", true},
      {"intermediate missing", {"leaf_via_intermediate"}, "ca", false},
      {"look-alike CA of the same name", {"leaf_other", "other"}, "ca", false},
      {"lists the CA without being signed by it", {"leaf_other", "ca"}, "ca", false},
      {"signed by another CA", {"leaf_other"}, "ca", false},
      {"pinned the other CA", {"leaf", "ca"}, "other", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> chain;
    for (const auto& name : c.chain) chain.push_back(cert(name));
    EXPECT_EQ(vouched_by_ca(chain, cert(c.ca)), c.vouched);
  }
}

TEST(PinnedCertificate, NothingOrGarbageIsNeverVouchedFor) {
  EXPECT_FALSE(vouched_by_ca({}, cert("ca")));
  EXPECT_FALSE(vouched_by_ca({"not a certificate"}, cert("ca")));
  EXPECT_FALSE(vouched_by_ca({cert("leaf")}, ""));
  EXPECT_FALSE(vouched_by_ca({cert("leaf"), "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"},
                             cert("other")));
}

// The one rule the web views and the update client share: the chain ends at the pinned CA and
// the server's certificate passes the TLS policy for the host. policy_ca.pem and
// policy_server.pem are made as the stand-in's are (tools/stand-in/setup.sh; the server names
// "localhost"), with no signature integer shorter than 32 bytes, which wine's check misreads.
TEST(PinnedCertificate, TheCaAcceptsOnlyChainsEndingAtItForTheirOwnHost) {
  struct Case {
    const char* what;
    const char* ca;
    std::vector<std::string> chain;
    const char* host;
    const char* refusal;  // empty: accepted
  };
  const Case cases[] = {
      {"server signed by the CA", "policy_ca", {"policy_server"}, "localhost", ""},
      {"server and CA", "policy_ca", {"policy_server", "policy_ca"}, "localhost", ""},
      {"another host", "policy_ca", {"policy_server"}, "other.localhost", "not valid for other.localhost"},
      {"the CA itself as the server", "policy_ca", {"policy_ca"}, "localhost", "not valid for localhost"},
      {"pinned another CA",
       "ca",
       {"policy_server", "policy_ca"},
       "localhost",
       "not issued by a trusted authority"},
      {"signed by another CA", "policy_ca", {"leaf"}, "localhost", "not issued by a trusted authority"},
      {"no certificate", "policy_ca", {}, "localhost", "no certificate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto ca = PinnedCa::read(std::string("Z:") + ZUNRI_CERTS_DIR + "/" + c.ca + ".pem");
    ASSERT_TRUE(ca.ok()) << ca.error();
    std::vector<std::string> chain;
    for (const auto& name : c.chain) chain.push_back(cert(name));
    const Status accepted = ca->accepts(chain, c.host);
    if (std::string(c.refusal).empty()) {
      EXPECT_TRUE(accepted.ok()) << accepted.error();
    } else {
      ASSERT_FALSE(accepted.ok());
      EXPECT_NE(accepted.error().find(c.refusal), std::string::npos) << accepted.error();
    }
  }
}

TEST(PinnedCertificate, AnUnreadableCaFileIsAnError) {
  auto missing = PinnedCa::read(std::string("Z:") + ZUNRI_CERTS_DIR + "/missing.pem");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("cannot read the CA file"), std::string::npos) << missing.error();
}

}  // namespace
}  // namespace zunri::platform::win32

int wmain(int argc, wchar_t** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
