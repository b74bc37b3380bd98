#include "desktop/service_addresses.h"

#include <string>

namespace zunri::desktop {

Result<ServiceAddresses> service_addresses(std::string_view service_origin) {
  std::string origin_text(service_origin);
  if (!origin_text.empty() && origin_text.back() == '/') origin_text.pop_back();
  auto origin = support::parse(origin_text);
  if (!origin) return fail("invalid service origin " + origin_text + ": " + origin.error());
  auto main_page = support::parse(origin_text + "/web/");
  if (!main_page) return fail("invalid web app address: " + main_page.error());
  auto buddy_page = support::parse(origin_text + "/web/?buddy=desktop");
  if (!buddy_page) return fail("invalid buddy page address: " + buddy_page.error());
  return ServiceAddresses{std::move(*origin), std::move(*main_page), std::move(*buddy_page)};
}

}  // namespace zunri::desktop
