/*
 * Tests the rules that decide where each window may navigate and what goes to the system opener.
 * main_navigation_rule returns true to keep a navigation and false to cancel it. It cancels http
 * and https targets whose host is neither the service host nor its www host, and hands those to
 * the opener. The FakePlatform records each open attempt in opened_urls. main_new_window_rule
 * never adds a window, buddy_navigation_rule compares a target with the buddy's page text, and
 * open_external passes on only mailto, https and http URLs.
 */
#include "desktop/navigation.h"

#include <gtest/gtest.h>

#include "fake/fake_platform.h"

namespace zunri::desktop {
namespace {

struct NavigationCase {
  const char* url;
  bool allowed;
  bool opened_externally;
};

// Records a test failure if the text does not parse, and returns an empty Url so the calling test
// can go on.
support::Url url(const char* text) {
  auto parsed = support::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? *parsed : support::Url{};
}

// Derived once at namespace scope from the service origin and shared by every test below.
const ServiceHosts kHosts = service_hosts(url("https://zunri.example"));

TEST(ServiceHosts, AreTheOriginHostAndItsWwwHost) {
  EXPECT_EQ(kHosts.host, "zunri.example");
  EXPECT_EQ(kHosts.www_host, "www.zunri.example");
}

TEST(NavigationRule, KeepsServiceHostsAndSendsEverythingElseOut) {
  // Scheme, port and user info do not matter for service hosts, only the exact host. A deeper
  // subdomain, a doubled www, a host that merely starts with the service host, and IP literals are
  // all sent out. Schemes other than http and https stay in the window and are never opened.
  const NavigationCase cases[] = {
      {"https://zunri.example/web/", true, false},
      {"http://zunri.example/anything?q=1#f", true, false},
      {"https://zunri.example:8443/web/", true, false},
      {"http://zunri.example:8080/", true, false},
      {"https://www.zunri.example/", true, false},
      {"http://www.zunri.example:81/path", true, false},
      {"https://user:pw@zunri.example/", true, false},
      {"https://ZUNRI.example/", true, false},  // parsing lower-cases the host
      {"https://app.zunri.example/", false, true},
      {"https://www.www.zunri.example/", false, true},
      {"https://zunri.example.evil.test/", false, true},
      {"https://other.test/", false, true},
      {"http://203.0.113.7/", false, true},
      {"https://[2001:db8::1]/", false, true},
      {"mailto:someone@zunri.example", true, false},
      {"data:text/html,hello", true, false},
      {"blob:https://zunri.example/1234", true, false},
      {"about:blank", true, false},
      {"file:///etc/hosts", true, false},
      {"tel:+15550100", true, false},
      {"x-custom://zunri.example/", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    testing::FakePlatform platform;
    const support::Url target = url(c.url);
    EXPECT_EQ(main_navigation_rule(platform, kHosts, target), c.allowed);
    if (c.opened_externally) {
      ASSERT_EQ(platform.opened_urls.size(), 1u);
      EXPECT_EQ(platform.opened_urls[0], target.href());
    } else {
      EXPECT_TRUE(platform.opened_urls.empty());
    }
  }
}

TEST(NavigationRule, HttpWithoutHostIsCancelledAndOpenedExternally) {
  // A special URL always has a host once parsed; build one without it to cover the rule.
  testing::FakePlatform platform;
  support::Url target = url("https://zunri.example/");
  // Clearing the host of a parsed https URL gives a web URL with no host, which the rule treats
  // like a foreign host.
  target.host.reset();
  EXPECT_FALSE(main_navigation_rule(platform, kHosts, target));
  EXPECT_EQ(platform.opened_urls.size(), 1u);
}

TEST(NavigationRule, OpenerFailureStillCancels) {
  testing::FakePlatform platform;
  // The fake still records the attempt when opening fails, and the rule still returns false, so a
  // failed open does not become an allowed navigation.
  platform.failing.push_back("open_url");
  EXPECT_FALSE(main_navigation_rule(platform, kHosts, url("https://other.test/")));
  EXPECT_EQ(platform.opened_urls.size(), 1u);
}

TEST(NewWindowRule, OpensEveryWebAddressExternallyWhateverTheHost) {
  // Unlike the navigation rule, even service-host addresses go out. tel, data, javascript and
  // about URLs are dropped, and no window is ever added.
  const NavigationCase cases[] = {
      {"https://zunri.example/web/", false, true},
      {"https://www.zunri.example/", false, true},
      {"http://other.test/x", false, true},
      {"mailto:a@b.test", false, true},
      {"tel:+15550100", false, false},
      {"data:text/plain,x", false, false},
      {"javascript:alert(1)", false, false},
      {"about:blank", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    testing::FakePlatform platform;
    const support::Url requested = url(c.url);
    main_new_window_rule(platform, requested);
    if (c.opened_externally) {
      ASSERT_EQ(platform.opened_urls.size(), 1u);
      EXPECT_EQ(platform.opened_urls[0], requested.href());
    } else {
      EXPECT_TRUE(platform.opened_urls.empty());
    }
    EXPECT_TRUE(platform.windows.empty());
  }
}

TEST(OpenExternal, HandsOnlyMailtoHttpsAndHttpToTheOpener) {
  const struct {
    const char* url;
    bool opened;
  } cases[] = {
      {"https://a.test/p?q#f", true}, {"http://a.test/", true},     {"mailto:x@y.test", true},
      {"ftp://a.test/", false},       {"file:///tmp/x", false},     {"tel:123", false},
      {"ws://a.test/", false},        {"data:text/plain,x", false}, {"x-mailto:a", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    testing::FakePlatform platform;
    open_external(platform, url(c.url));
    EXPECT_EQ(platform.opened_urls.size(), c.opened ? 1u : 0u);
    if (c.opened) {
      EXPECT_EQ(platform.opened_urls[0], url(c.url).href());
    }
  }
}

TEST(OpenExternal, PassesTheSerializedUrl) {
  testing::FakePlatform platform;
  // The opener receives href() of the parsed URL: scheme and host are lower-cased, the default
  // port 443 is dropped and the space becomes %20.
  open_external(platform, url("HTTPS://Other.TEST:443/a b"));
  ASSERT_EQ(platform.opened_urls.size(), 1u);
  EXPECT_EQ(platform.opened_urls[0], "https://other.test/a%20b");
}

TEST(BuddyRule, AllowsOnlyItsOwnPageAndWhatExtendsIt) {
  // The cases fit a plain prefix test against page. Anything appended after it is allowed, even
  // "desktopx" or a fragment. A shorter value, a reordered query, another scheme or another host
  // fails.
  const char* page = "https://zunri.example/web/?buddy=desktop";
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://zunri.example/web/?buddy=desktop", true},
      {"https://zunri.example/web/?buddy=desktop&x=1", true},
      {"https://zunri.example/web/?buddy=desktop#top", true},
      {"https://zunri.example/web/?buddy=desktopx", true},
      {"https://zunri.example/web/", false},
      {"https://zunri.example/web/?buddy=deskto", false},
      {"https://zunri.example/web/?x=1&buddy=desktop", false},
      {"https://www.zunri.example/web/?buddy=desktop", false},
      {"http://zunri.example/web/?buddy=desktop", false},
      {"https://other.test/web/?buddy=desktop", false},
      {"about:blank", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(buddy_navigation_rule(page, url(c.url)), c.allowed);
  }
}

}  // namespace
}  // namespace zunri::desktop
