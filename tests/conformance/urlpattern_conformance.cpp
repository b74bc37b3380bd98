// Runs the public URL pattern test data (urlpattern/resources/urlpatterntestdata.json under
// argv[1]) the way its browser harness does, printing every case that does not pass and
// "N passed, N failed[, N skipped]".

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/url.h"
#include "wpt_data.h"
#include "support/url_pattern.h"

using nlohmann::json;
using zunri::support::UrlPattern;
using zunri::support::UrlPatternComponentResult;
using zunri::support::UrlPatternInit;
using zunri::support::UrlPatternInput;
using zunri::support::UrlPatternOptions;
using zunri::support::UrlPatternResult;

namespace {

// Cases known to differ, by name, with the reason. A listed case that passes fails the run,
// so the list cannot outlive the difference.
struct KnownDifference {
  const char* name;
  const char* reason;
};
// Looked up by the full case name that main builds from the pattern and inputs dumps. A listed
// case that passes is counted as failed, and a listed case that fails is counted as skipped.
const std::vector<KnownDifference> kKnownDifferences = {
    // None at present: every case passes.
};

// The order in which pattern components and exec() results are checked; each check stops at the
// first mismatch.
const char* const kComponents[] = {"protocol", "username", "password", "hostname",
                                   "port",     "pathname", "search",   "hash"};

// Maps a JSON key to the matching init member; an unknown key gives nullptr and is ignored by
// to_init.
std::optional<std::string>* init_field(UrlPatternInit& init, const std::string& key) {
  if (key == "protocol") return &init.protocol;
  if (key == "username") return &init.username;
  if (key == "password") return &init.password;
  if (key == "hostname") return &init.hostname;
  if (key == "port") return &init.port;
  if (key == "pathname") return &init.pathname;
  if (key == "search") return &init.search;
  if (key == "hash") return &init.hash;
  if (key == "baseURL") return &init.base_url;
  return nullptr;
}

// Only string values are copied. A key with a non-string value, such as {"pathname": 1}, leaves
// that member unset, exactly like an absent key.
UrlPatternInit to_init(const json& object) {
  UrlPatternInit init;
  for (const auto& [key, value] : object.items()) {
    if (auto* field = init_field(init, key); field && value.is_string()) *field = value.get<std::string>();
  }
  return init;
}

// A string becomes the string form of UrlPatternInput, and anything else is read as an init
// object.
UrlPatternInput to_input(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  return to_init(value);
}

// Any name other than the first seven falls through to hash, so callers must pass only names from
// kComponents.
const std::string& pattern_component(const UrlPattern& pattern, const std::string& name) {
  if (name == "protocol") return pattern.protocol();
  if (name == "username") return pattern.username();
  if (name == "password") return pattern.password();
  if (name == "hostname") return pattern.hostname();
  if (name == "port") return pattern.port();
  if (name == "pathname") return pattern.pathname();
  if (name == "search") return pattern.search();
  return pattern.hash();
}

const UrlPatternComponentResult& result_component(const UrlPatternResult& result, const std::string& name) {
  if (name == "protocol") return result.protocol;
  if (name == "username") return result.username;
  if (name == "password") return result.password;
  if (name == "hostname") return result.hostname;
  if (name == "port") return result.port;
  if (name == "pathname") return result.pathname;
  if (name == "search") return result.search;
  return result.hash;
}

// What script's URL object reports for a component, without its ':' '?' '#'.
std::string url_component(const zunri::support::Url& url, const std::string& name) {
  if (name == "protocol") return url.scheme;
  if (name == "hostname") return url.hostname();
  if (name == "port") return url.port_text();
  if (name == "pathname") return url.pathname();
  if (name == "search") return url.search().empty() ? "" : url.search().substr(1);
  if (name == "hash") return url.hash().empty() ? "" : url.hash().substr(1);
  return "";
}

std::string describe_groups(const std::vector<std::pair<std::string, std::optional<std::string>>>& groups) {
  json out = json::object();
  // A group with no value prints as "<undefined>", so it looks the same as a group whose value is
  // that literal text.
  for (const auto& [name, value] : groups) out[name] = value ? json(*value) : json("<undefined>");
  return out.dump();
}

// Runs one case; returns "" when it passes, otherwise the reason.
std::string run_case(const json& entry) {
  const json& args = entry.at("pattern");
  UrlPatternInput input = UrlPatternInit{};
  std::optional<std::string> base_url;
  UrlPatternOptions options;
  // With no arguments the input stays an empty UrlPatternInit and no options are set.
  if (!args.empty()) input = to_input(args[0]);
  // Script's overloads: (input, options) or (input, baseURL, options); in the second
  // form anything given as baseURL is turned into a string first.
  if (args.size() == 2 && args[1].is_object()) {
    options.ignore_case = args[1].value("ignoreCase", false);
  } else if (args.size() >= 2) {
    base_url = args[1].is_string() ? args[1].get<std::string>() : std::string("[object Object]");
    if (args.size() >= 3 && args[2].is_object()) options.ignore_case = args[2].value("ignoreCase", false);
  }
  // The base URL string is passed separately and is not merged into an init input here.
  auto pattern = UrlPattern::create(input, base_url, options);
  const json expected_obj = entry.value("expected_obj", json());
  // An expected_obj of "error" means the case passes only if construction fails.
  if (expected_obj.is_string() && expected_obj.get<std::string>() == "error") {
    return pattern ? "constructor succeeded, expected an error" : "";
  }
  if (!pattern) return "constructor failed: " + pattern.error();

  // exactly_empty_components names components whose expected pattern is "" instead of the default
  // worked out below.
  const std::set<std::string> exactly_empty = entry.value("exactly_empty_components", std::set<std::string>());
  // The expected pattern text of each component, filled in as the harness does.
  std::optional<zunri::support::Url> pattern_base;
  if (!args.empty() && args[0].is_object() && args[0].contains("baseURL")) {
    auto parsed = zunri::support::parse(args[0]["baseURL"].get<std::string>());
    if (parsed) pattern_base = parsed.value();
  } else if (args.size() > 1 && args[1].is_string()) {
    auto parsed = zunri::support::parse(args[1].get<std::string>());
    if (parsed) pattern_base = parsed.value();
  }
  const std::map<std::string, std::vector<std::string>> earlier = {
      {"protocol", {}},
      {"hostname", {"protocol"}},
      {"port", {"protocol", "hostname"}},
      {"username", {}},
      {"password", {}},
      {"pathname", {"protocol", "hostname", "port"}},
      {"search", {"protocol", "hostname", "port", "pathname"}},
      {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
  };
  for (const std::string component : kComponents) {
    std::string expected;
    // The rules are tried in this order: an explicit expected_obj value, exactly_empty, a
    // non-empty init value, an earlier component given, the base URL, and finally "*". An init
    // value of "" falls through to the later rules.
    if (expected_obj.is_object() && expected_obj.contains(component)) {
      expected = expected_obj[component].get<std::string>();
    } else if (exactly_empty.count(component)) {
      expected = "";
    } else if (!args.empty() && args[0].is_object() && args[0].contains(component) &&
               !args[0][component].get<std::string>().empty()) {
      expected = args[0][component].get<std::string>();
    } else if (!args.empty() && args[0].is_object() &&
               std::any_of(earlier.at(component).begin(), earlier.at(component).end(),
                           [&](const std::string& c) { return args[0].contains(c); })) {
      expected = "*";
    } else if (pattern_base && component != "username" && component != "password") {
      expected = url_component(*pattern_base, component);
    } else {
      expected = "*";
    }
    const std::string& actual = pattern_component(pattern.value(), component);
    if (actual != expected) return "pattern " + component + " is '" + actual + "', expected '" + expected + "'";
  }

  // With no inputs the match uses an empty init and no base.
  const json inputs_json = entry.value("inputs", json::array());
  UrlPatternInput match_input = UrlPatternInit{};
  std::optional<std::string> match_base;
  if (!inputs_json.empty()) match_input = to_input(inputs_json[0]);
  // A second input is always read as a base URL string.
  if (inputs_json.size() > 1) match_base = inputs_json[1].get<std::string>();

  const json expected_match = entry.value("expected_match", json());
  // Both calls run on the same input, and both must agree with expected_match.
  auto tested = pattern->test(match_input, match_base);
  auto executed = pattern->exec(match_input, match_base);
  if (expected_match.is_string() && expected_match.get<std::string>() == "error") {
    if (tested) return "test() succeeded, expected an error";
    if (executed) return "exec() succeeded, expected an error";
    return "";
  }
  if (!tested) return "test() failed: " + tested.error();
  if (!executed) return "exec() failed: " + executed.error();
  // An object in expected_match means a match is expected; null or absence means no match, and
  // test() must give the same answer.
  if (tested.value() != expected_match.is_object()) {
    return std::string("test() gave ") + (tested.value() ? "true" : "false");
  }
  if (!expected_match.is_object()) {
    return executed.value() ? "exec() matched, expected no match" : "";
  }
  if (!executed.value()) return "exec() gave no match";
  const UrlPatternResult& result = *executed.value();

  // When the expected result lists no inputs, the case's own inputs are expected back. Both sides
  // go through to_input so that strings and init objects compare as UrlPatternInput.
  const json expected_inputs = expected_match.value("inputs", inputs_json);
  if (result.inputs.size() != expected_inputs.size()) return "exec() result has the wrong number of inputs";
  for (size_t i = 0; i < result.inputs.size(); ++i) {
    if (to_input(expected_inputs[i]) != result.inputs[i]) return "exec() result input " + std::to_string(i) + " differs";
  }
  for (const std::string component : kComponents) {
    std::string expected_input;
    std::map<std::string, std::optional<std::string>> expected_groups;
    // A component that is missing from expected_match expects an empty input and a single group
    // "0" holding "". If exactly_empty names the component, it expects no groups at all.
    if (expected_match.contains(component)) {
      const json& c = expected_match[component];
      expected_input = c.at("input").get<std::string>();
      for (const auto& [name, value] : c.at("groups").items()) {
        expected_groups[name] = value.is_null() ? std::nullopt : std::optional<std::string>(value.get<std::string>());
      }
    } else if (!exactly_empty.count(component)) {
      expected_groups["0"] = "";
    }
    const UrlPatternComponentResult& actual = result_component(result, component);
    // Copying into a map sorts the groups by name and collapses duplicate names. The size check
    // below catches duplicates that the map would otherwise hide.
    std::map<std::string, std::optional<std::string>> actual_groups(actual.groups.begin(), actual.groups.end());
    if (actual.input != expected_input) {
      return "exec() " + component + " input is '" + actual.input + "', expected '" + expected_input + "'";
    }
    if (actual_groups != expected_groups || actual_groups.size() != actual.groups.size()) {
      // Built from the map, so the expected groups print sorted by name.
      std::vector<std::pair<std::string, std::optional<std::string>>> expected_list(expected_groups.begin(),
                                                                                    expected_groups.end());
      return "exec() " + component + " groups are " + describe_groups(actual.groups) + ", expected " +
             describe_groups(expected_list);
    }
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  const auto loaded = zunri::conformance::read_wpt_data(argc, argv, "urlpattern/resources/urlpatterntestdata.json");
  if (!loaded) return 2;
  const json& data = *loaded;
  std::map<std::string, std::string> known;
  for (const KnownDifference& k : kKnownDifferences) known[k.name] = k.reason;
  int passed = 0;
  int failed = 0;
  int skipped = 0;
  for (const json& entry : data) {
    if (!entry.is_object()) continue;
    // This text is both the printed name and the key looked up in known.
    const std::string name =
        "Pattern: " + entry.at("pattern").dump() + " Inputs: " + entry.value("inputs", json::array()).dump();
    std::string reason;
    // json exceptions from malformed entries, such as a missing key or a value of the wrong type,
    // become a failure of that case instead of ending the run. Other exception types still
    // propagate.
    try {
      reason = run_case(entry);
    } catch (const json::exception& e) {
      reason = std::string("malformed test entry: ") + e.what();
    }
    const auto k = known.find(name);
    if (k != known.end()) {
      // A listed case that passes fails the run, so its entry has to be removed.
      if (reason.empty()) {
        ++failed;
        std::cout << "FAIL " << name << "\n  listed as a known difference but passes; remove it from the list\n";
      } else {
        ++skipped;
        std::cout << "SKIP " << name << "\n  " << k->second << " (" << reason << ")\n";
      }
      continue;
    }
    if (reason.empty()) {
      ++passed;
    } else {
      ++failed;
      std::cout << "FAIL " << name << "\n  " << reason << "\n";
    }
  }
  std::cout << passed << " passed, " << failed << " failed";
  if (skipped > 0) std::cout << ", " << skipped << " skipped";
  std::cout << "\n";
  // Exits with 1 on any unlisted failure or stale listing, and with 0 otherwise; skipped cases do
  // not affect the result. A load failure returned 2 earlier.
  return failed == 0 ? 0 : 1;
}
