// Runs url/resources/urltestdata.json (web-platform-tests) through the URL parser: each
// case parses `input` against `base` and compares every getter, or expects a failure.
// Usage: url_conformance <wpt folder>. Prints each non-pass by name, then "N passed, N failed".
// Exits non-zero on any failure not listed in kKnownDifferences, and on any listed case that
// now passes (so the list cannot go stale).

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "support/url.h"
#include "wpt_data.h"

namespace {

using nlohmann::json;
using zunri::conformance::quoted;
using zunri::support::Url;

struct KnownDifference {
  const char* input;
  const char* base;  // nullptr: no base
  const char* reason;
};

// Cases where this parser deliberately differs from the data. Empty: the parser follows the
// revision of the URL rules the data was written for ('^' percent-encoded in paths, spaces
// before '?' or '#' dropped from opaque paths).
constexpr KnownDifference kKnownDifferences[] = {
    {"", "", ""},  // placeholder so the array is never empty; matches no case
};

std::string case_name(const json& test) {
  std::string name = "new URL(" + quoted(test["input"].get<std::string>());
  if (test.contains("base") && !test["base"].is_null())
    name += ", " + quoted(test["base"].get<std::string>());
  return name + ")";
}

const KnownDifference* find_known(const json& test) {
  const std::string input = test["input"].get<std::string>();
  const bool has_base = test.contains("base") && !test["base"].is_null();
  for (const auto& known : kKnownDifferences) {
    if (known.reason[0] == '\0') continue;
    if (input != known.input) continue;
    if ((known.base != nullptr) != has_base) continue;
    if (has_base && test["base"].get<std::string>() != known.base) continue;
    return &known;
  }
  return nullptr;
}

// Returns an empty string when the case passes, else what went wrong.
std::string run_case(const json& test) {
  const std::string input = test["input"].get<std::string>();
  const bool expect_failure = test.value("failure", false);
  std::optional<Url> base;
  if (test.contains("base") && !test["base"].is_null()) {
    auto parsed_base = zunri::support::parse(test["base"].get<std::string>());
    if (!parsed_base) {
      return expect_failure ? "" : "base failed to parse: " + parsed_base.error();
    }
    base = std::move(*parsed_base);
  }
  auto url = zunri::support::parse(input, base ? &*base : nullptr);
  if (expect_failure) return url ? "parsed as " + quoted(url->href()) + ", expected failure" : "";
  if (!url) return "failed to parse: " + url.error();

  const std::map<std::string, std::string> actual = {
      {"href", url->href()},       {"protocol", url->protocol()},  {"username", url->username},
      {"password", url->password}, {"host", url->host_and_port()}, {"hostname", url->hostname()},
      {"port", url->port_text()},  {"pathname", url->pathname()},  {"search", url->search()},
      {"hash", url->hash()},       {"origin", url->origin()},
  };
  std::string problems;
  for (const auto& [key, value] : actual) {
    if (!test.contains(key)) continue;
    const std::string expected = test[key].get<std::string>();
    if (expected != value) problems += key + " is " + quoted(value) + ", expected " + quoted(expected) + "; ";
  }
  // Serializing and parsing again must give the same URL.
  if (problems.empty()) {
    auto again = zunri::support::parse(url->href());
    if (!again || again->href() != url->href()) problems = "href does not parse back to itself";
  }
  return problems;
}

}  // namespace

int main(int argc, char** argv) {
  const auto loaded = zunri::conformance::read_wpt_data(argc, argv, "url/resources/urltestdata.json");
  if (!loaded) return 2;
  const json& data = *loaded;

  int passed = 0, failed = 0, unexpected = 0;
  for (const json& test : data) {
    if (!test.is_object()) continue;  // comments
    const std::string problem = run_case(test);
    const KnownDifference* known = find_known(test);
    if (problem.empty()) {
      ++passed;
      if (known != nullptr) {
        ++unexpected;
        std::cout << "STALE " << case_name(test) << ": passes now, remove it from the known differences\n";
      }
      continue;
    }
    ++failed;
    if (known != nullptr) {
      std::cout << "KNOWN " << case_name(test) << ": " << problem << " (" << known->reason << ")\n";
    } else {
      ++unexpected;
      std::cout << "FAIL " << case_name(test) << ": " << problem << "\n";
    }
  }
  std::cout << passed << " passed, " << failed << " failed\n";
  return unexpected == 0 ? 0 : 1;
}
