// What the web-platform-tests data does not reach: single-component parsing with a state
// override (URL patterns canonicalize with it), the percent-encoding helpers, invalid UTF-8,
// strict domain conversion and IPv6 text.

#include "support/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zunri::support {
namespace {

// Returns the parsed Url, or records a failure naming the text and returns a default Url, so later
// checks fail instead of reading an error.
Url must_parse(std::string_view text) {
  auto url = parse(text);
  EXPECT_TRUE(url.ok()) << text;
  return url.ok() ? *url : Url{};
}

// One row: parse start, run basic_parse on input in state, then compare success with ok and the
// result with href. Every row with ok false expects href equal to start, so a failed override must
// leave the URL as it was.
struct OverrideCase {
  const char* start;  // the URL the component is set on
  UrlParserState state;
  const char* input;
  bool ok;
  const char* href;  // the URL afterwards
};

TEST(UrlStateOverride, ChangesOnlyTheOverriddenComponent) {
  // Worked rows: https with port 80 switched to http makes 80 the default port, so it is dropped.
  // "0x7f.1" reads as hex 127 followed by 1, which fills the remaining three bytes, giving
  // 127.0.0.1. 443 on https is the default and clears the port, and 65536 is one past the largest
  // port.
  const OverrideCase cases[] = {
      // scheme: special <-> non-special changes are ignored without failing
      {"https://a.test/p", UrlParserState::scheme_start, "http:", true, "http://a.test/p"},
      {"https://a.test/p", UrlParserState::scheme_start, "foo:", true, "https://a.test/p"},
      {"https://a.test/p", UrlParserState::scheme_start, "1x:", false, "https://a.test/p"},
      {"https://a.test:80/p", UrlParserState::scheme_start, "http:", true, "http://a.test/p"},
      // hostname: canonicalized, no port allowed, forbidden code points fail
      {"https://a.test/p", UrlParserState::hostname, "EXAMPLE.com", true, "https://example.com/p"},
      {"https://a.test/p", UrlParserState::hostname, "b.test:8080", false, "https://a.test/p"},
      {"https://a.test/p", UrlParserState::hostname, "[0:0::1]", true, "https://[::1]/p"},
      {"https://a.test/p", UrlParserState::hostname, "bad host", false, "https://a.test/p"},
      {"https://a.test/p", UrlParserState::hostname, "0x7f.1", true, "https://127.0.0.1/p"},
      {"https://a.test/p", UrlParserState::host, "b.test:8080", true, "https://b.test:8080/p"},
      // port: digits up to the first other character; the default port is dropped
      {"https://a.test/p", UrlParserState::port, "8080", true, "https://a.test:8080/p"},
      {"https://a.test/p", UrlParserState::port, "81abc", true, "https://a.test:81/p"},
      {"https://a.test:81/p", UrlParserState::port, "443", true, "https://a.test/p"},
      {"https://a.test/p", UrlParserState::port, "65536", false, "https://a.test/p"},
      {"https://a.test/p", UrlParserState::port, "abc", false, "https://a.test/p"},
      // path: normalized and percent-encoded; '?' and '#' belong to the path here
      {"https://a.test", UrlParserState::path_start, "/a/./b/../c d", true, "https://a.test/a/c%20d"},
      {"https://a.test", UrlParserState::path_start, "/x?y#z", true, "https://a.test/x%3Fy%23z"},
      {"https://a.test", UrlParserState::path_start, "/%2e%2E/e^", true, "https://a.test/e%5E"},
      // query and fragment: '#' is data within a query set this way
      {"https://a.test/", UrlParserState::query, "a b#c'", true, "https://a.test/?a%20b%23c%27"},
      {"foo://a.test/", UrlParserState::query, "a'", true, "foo://a.test/?a'"},
      {"https://a.test/", UrlParserState::fragment, "a b`#", true, "https://a.test/#a%20b%60#"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " <- " + c.input);
    Url url = must_parse(c.start);
    // The component being overridden is emptied first (query and fragment become present but
    // empty), so the expected href holds only the parsed input for it.
    if (c.state == UrlParserState::path_start) url.path.clear();
    if (c.state == UrlParserState::query) url.query = std::string();
    if (c.state == UrlParserState::fragment) url.fragment = std::string();
    EXPECT_EQ(basic_parse(c.input, url, c.state).ok(), c.ok);
    EXPECT_EQ(url.href(), c.href);
  }
}

TEST(UrlStateOverride, OpaquePathKeepsSpacesAndEncodesControls) {
  Url url;
  // An empty opaque_path gives the default Url an opaque path to fill. The space stays, while 0x01
  // and both bytes of é are percent-encoded.
  url.opaque_path = std::string();
  ASSERT_TRUE(basic_parse("a b\x01\xC3\xA9", url, UrlParserState::opaque_path).ok());
  EXPECT_EQ(url.pathname(), "a b%01%C3%A9");
}

TEST(UrlStateOverride, QueryStateWithoutAQueryStartsOne) {
  Url url = must_parse("https://a.test/");
  // Unlike the table loop, the query is not reset here, yet the query state still adds one.
  ASSERT_TRUE(basic_parse("x", url, UrlParserState::query).ok());
  EXPECT_EQ(url.href(), "https://a.test/?x");
}

struct EncodeCase {
  const char* text;
  EncodeSet set;
  bool space_as_plus;
  const char* encoded;
};

TEST(PercentEncode, EncodesExactlyTheSetsMembers) {
  // Worked differences: query leaves ' alone but special_query writes %27. form_urlencoded with
  // space_as_plus turns the space into '+' and encodes !'()~ but keeps *-._.
  const EncodeCase cases[] = {
      {"a b\"#<>'", EncodeSet::query, false, "a%20b%22%23%3C%3E'"},
      {"a b\"#<>'", EncodeSet::special_query, false, "a%20b%22%23%3C%3E%27"},
      {"?^`{}|", EncodeSet::path, false, "%3F%5E%60%7B%7D|"},
      {"/:;=@[\\]|", EncodeSet::userinfo, false, "%2F%3A%3B%3D%40%5B%5C%5D%7C"},
      {"$%&+,", EncodeSet::component, false, "%24%25%26%2B%2C"},
      {"a b!'()~*-._", EncodeSet::form_urlencoded, true, "a+b%21%27%28%29%7E*-._"},
      {"\xC3\xA9\x7F", EncodeSet::c0_control, false, "%C3%A9%7F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(percent_encode(c.text, c.set, c.space_as_plus), c.encoded);
  }
}

TEST(PercentDecode, DecodesOnlyWellFormedEscapes) {
  // Trace: %41 becomes A. %zz has no hex digits and %4 is followed by '%', so both stay as text.
  // %c3 and %A9 decode in either hex case, and the final lone '%' stays.
  EXPECT_EQ(percent_decode("%41%zz%4%c3%A9%"), "A%zz%4\xC3\xA9%");
}

TEST(FormUrlencoded, RoundTripsPairs) {
  const FormPairs pairs = {{"q", "two words"}, {"a&b", "c=d"}, {"\xC3\xA9", ""}};
  const std::string text = form_urlencode(pairs);
  // '&' and '=' inside names and values are encoded so the text splits back correctly. The empty
  // value keeps its '='.
  EXPECT_EQ(text, "q=two+words&a%26b=c%3Dd&%C3%A9=");
  EXPECT_EQ(form_urldecode(text), pairs);
  // Empty pieces are skipped, a name without '=' gets an empty value, and '+' reads as a space.
  EXPECT_EQ(form_urldecode("&x&y=1+2&&"), (FormPairs{{"x", ""}, {"y", "1 2"}}));
}

TEST(UrlParse, InvalidUtf8ReadsAsReplacementCharacter) {
  // A lone 0xFF, the cut-off 0xE2 0x82 and a lone 0xC3 each become one U+FFFD, written as
  // %EF%BF%BD. In the host, the same byte fails the parse instead.
  const Url url = must_parse("https://a.test/\xFF?\xE2\x82#\xC3");
  EXPECT_EQ(url.href(), "https://a.test/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD");
  EXPECT_FALSE(parse("https://\xFF.test/").ok());
}

TEST(UrlParse, BaseGivenAsTextMustParse) {
  // Trace: against /x/y/z, z is dropped and ".." removes y, leaving /x/c?d. A base that does not
  // parse fails the whole call.
  auto url = parse("../c?d", std::string_view("https://a.test/x/y/z"));
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->href(), "https://a.test/x/c?d");
  EXPECT_FALSE(parse("c", std::string_view("not a url")).ok());
}

TEST(UrlOrigin, OnlyNetworkSchemesAndHttpBlobsHaveATupleOrigin) {
  // The host is lowercased and the non-default 8443 kept. A blob takes its inner https URL's
  // origin, while file and tauri give "null".
  EXPECT_EQ(must_parse("https://A.test:8443/x").origin(), "https://a.test:8443");
  EXPECT_EQ(must_parse("blob:https://a.test/uuid").origin(), "https://a.test");
  EXPECT_EQ(must_parse("file:///tmp/x").origin(), "null");
  EXPECT_EQ(must_parse("tauri://localhost/").origin(), "null");
}

TEST(DomainToAscii, StrictModeChecksLengthsAndStd3) {
  const std::string long_label(64, 'a');
  // A 64-character label and '_' pass unless strict mode is on. The last check shows non-ASCII
  // going to Punycode, lowercased.
  EXPECT_TRUE(domain_to_ascii(long_label + ".test", false).ok());
  EXPECT_FALSE(domain_to_ascii(long_label + ".test", true).ok());
  EXPECT_TRUE(domain_to_ascii("a_b.test", false).ok());
  EXPECT_FALSE(domain_to_ascii("a_b.test", true).ok());
  EXPECT_EQ(domain_to_ascii("B\xC3\xBC"
                            "cher.DE")
                .value(),
            "xn--bcher-kva.de");
}

TEST(Ipv6, SerializesWithTheFirstLongestZeroRunCompressed) {
  struct Case {
    std::array<uint16_t, 8> pieces;
    const char* text;
  };
  // With two equal zero runs, the first becomes "::". In {1,0,2,0,0,0,3,4}, the lone zero stays
  // and the run of three is compressed. Each text must also parse back to the same pieces.
  const Case cases[] = {
      {{1, 0, 0, 2, 0, 0, 3, 4}, "1::2:0:0:3:4"},
      {{1, 0, 2, 0, 0, 0, 3, 4}, "1:0:2::3:4"},
      {{0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
      {{1, 0, 0, 0, 0, 0, 0, 0}, "1::"},
      {{1, 2, 3, 4, 5, 6, 7, 0xabcd}, "1:2:3:4:5:6:7:abcd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(serialize_ipv6(c.pieces), c.text);
    auto parsed = parse_ipv6(c.text);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(*parsed, c.pieces);
  }
}

}  // namespace
}  // namespace zunri::support
