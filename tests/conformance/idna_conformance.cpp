// Runs url/resources/IdnaTestV2.json (web-platform-tests): each input is used as the host
// of "https://{input}/x"; `output: null` means the URL must fail to parse, otherwise its
// host must be `output`. Usage: idna_conformance <wpt folder>. Prints each non-pass by name,
// then "N passed, N failed, N skipped". Exits non-zero on any failure not listed in
// kKnownDifferences, and on any listed case that now passes.

#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "support/url.h"
#include "wpt_data.h"

namespace {

using nlohmann::json;
using zunri::conformance::quoted;

// Pairs a case name with the explanation that is printed after a KNOWN failure.
struct KnownDifference {
  std::string_view input;  // as a JSON string literal with \u escapes, the way failures are named
  std::string_view reason;
};

// Inputs (named as in the output: JSON string literals with \u escapes) whose expected
// results come from newer Unicode / UTS #46 data than ICU 72 carries (Unicode 15.0).
constexpr std::string_view kSharpS =
    "UTS #46 15.1 maps U+1E9E (capital sharp s) to U+00DF; ICU 72's data maps it to \"ss\"";
constexpr std::string_view kUpperCase =
    "UTS #46 16.0 maps upper-case letters whose lower case is valid (Georgian capitals U+10A0-U+10C5, "
    "U+04C0, U+2132, U+2183) to lower case; ICU 72's data disallows them";
constexpr std::string_view kIgnoredFillers =
    "UTS #46 16.0 ignores the fillers U+115F, U+1160, U+17B4, U+FFA0 and U+1D175; ICU 72's data disallows "
    "them";
constexpr std::string_view kCjkCompatibility =
    "UTS #46 15.1 maps the CJK compatibility ideographs U+2F868, U+2F874, U+2F91F, U+2F95F and U+2F9BF; "
    "ICU 72's data disallows them";

// Each input must match, character for character, the name that main builds with quoted(input). An
// entry that matches no case is never reported. An entry whose case now passes is reported as
// STALE and fails the run. Several entries share one reason constant.
constexpr KnownDifference kKnownDifferences[] = {
    {R"("FA\u1e9e.de")", kSharpS},
    {R"("FA\u1e9e.DE")", kSharpS},
    {R"("\uf951\ud87e\udc68\ud87e\udc74\ud87e\udd1f\ud87e\udd5f\ud87e\uddbf")", kCjkCompatibility},
    {R"("=\u0338\u1899>\u0338.\u1109\u1169\u11be-\u1874\u10a0")", kUpperCase},
    {R"("\u2260\u1899\u226f.\uc1a3-\u1874\u10a0")", kUpperCase},
    {R"("\ud83a\udd25\udb40\udd6e\uff0e\u1844\u10ae")", kUpperCase},
    {R"("\ud83a\udd25\udb40\udd6e.\u1844\u10ae")", kUpperCase},
    {R"("\ud83a\udd03\udb40\udd6e.\u1844\u10ae")", kUpperCase},
    {R"("\ud83a\udd03.\u1844\u10ae")", kUpperCase},
    {R"("\ud83a\udd03\udb40\udd6e\uff0e\u1844\u10ae")", kUpperCase},
    {R"("\ud83a\udd25.\u1844\u10ae")", kUpperCase},
    {R"("\u00df\uff61\ud800\udef3\u10ac\u0fb8")", kUpperCase},
    {R"("\u00df\u3002\ud800\udef3\u10ac\u0fb8")", kUpperCase},
    {R"("SS\u3002\ud800\udef3\u10ac\u0fb8")", kUpperCase},
    {R"("Ss\u3002\ud800\udef3\u10ac\u0fb8")", kUpperCase},
    {R"("SS.\ud800\udef3\u10ac\u0fb8")", kUpperCase},
    {R"("Ss.\ud800\udef3\u10ac\u0fb8")", kUpperCase},
    {R"("SS\uff61\ud800\udef3\u10ac\u0fb8")", kUpperCase},
    {R"("Ss\uff61\ud800\udef3\u10ac\u0fb8")", kUpperCase},
    {R"("\u10ba\ud800\udef8\udb40\udd04\u3002\ud835\udfdd\ud7f6\u103a")", kUpperCase},
    {R"("\u10ba\ud800\udef8\udb40\udd04\u30025\ud7f6\u103a")", kUpperCase},
    {R"("\u10ba\ud800\udef8.5\ud7f6\u103a")", kUpperCase},
    {R"("\ua846\u3002\u2183\u0fb5\ub1ae-")", kUpperCase},
    {R"("\ua846\u3002\u2183\u0fb5\u1102\u116a\u11c1-")", kUpperCase},
    {R"("\u2132\u17d2.=\u0338")", kUpperCase},
    {R"("\u2132\u17d2.\u2260")", kUpperCase},
    {R"("\ua9d0\u04c0\u1baa\u08f6\uff0e\ub235")", kUpperCase},
    {R"("\ua9d0\u04c0\u1baa\u08f6\uff0e\u1102\u116f\u11bc")", kUpperCase},
    {R"("\ua9d0\u04c0\u1baa\u08f6.\ub235")", kUpperCase},
    {R"("\ua9d0\u04c0\u1baa\u08f6.\u1102\u116f\u11bc")", kUpperCase},
    {R"("\u3002\u3002\u10a3\u226f")", kUpperCase},
    {R"("\u3002\u3002\u10a3>\u0338")", kUpperCase},
    {R"("\u06b9\uff0e\u1873\u115f")", kIgnoredFillers},
    {R"("\u06b9.\u1873\u115f")", kIgnoredFillers},
    {R"("SS\uaaf6\u18a5.\u22b6\u10c1\u10b6")", kUpperCase},
    {R"("Ss\uaaf6\u18a5.\u22b6\u10c1\u2d16")", kUpperCase},
    {R"("\u10ba.\u03a3")", kUpperCase},
    {R"("\u10ba.\u03c2")", kUpperCase},
    {R"("\u10ba.\u03c3")", kUpperCase},
    {R"("\u10a1\u755d.<\u0338")", kUpperCase},
    {R"("\u10a1\u755d.\u226e")", kUpperCase},
    {R"("\ud83d\udd7c\uff0e\uffa0")", kIgnoredFillers},
    {R"("\ud83d\udd7c.\u1160")", kIgnoredFillers},
    {R"("\u03c2\u10c5\u3002\u075a")", kUpperCase},
    {R"("\u03a3\u10c5\u3002\u075a")", kUpperCase},
    {R"("\u03a3\u10c5.\u075a")", kUpperCase},
    {R"("\ud802\ude57.\u10a9\u10b5")", kUpperCase},
    {R"("\ud802\ude57.\u10a9\u2d15")", kUpperCase},
    {R"("\u10b5\u3002\u06f0\u226e\u00df\u0745")", kUpperCase},
    {R"("\u10b5\u3002\u06f0<\u0338\u00df\u0745")", kUpperCase},
    {R"("\u10b5\u3002\u06f0\u226eSS\u0745")", kUpperCase},
    {R"("\u10b5\u3002\u06f0<\u0338SS\u0745")", kUpperCase},
    {R"("\u10b5\u3002\u06f0\u226eSs\u0745")", kUpperCase},
    {R"("\u10b5\u3002\u06f0<\u0338Ss\u0745")", kUpperCase},
    {R"("\u10b5.\u06f0<\u0338SS\u0745")", kUpperCase},
    {R"("\u10b5.\u06f0\u226eSS\u0745")", kUpperCase},
    {R"("\u10b5.\u06f0\u226eSs\u0745")", kUpperCase},
    {R"("\u10b5.\u06f0<\u0338Ss\u0745")", kUpperCase},
    {R"("\u10b6\u0366.")", kUpperCase},
    {R"("\u08bb.\u10a3\ud838\udc12")", kUpperCase},
    {R"("\u650c\uabed.\u1896-\u10b8")", kUpperCase},
    {R"("\ud83c\udcb4\u10ab.\u226e")", kUpperCase},
    {R"("\ud83c\udcb4\u10ab.<\u0338")", kUpperCase},
    {R"("\ud834\udd75\u30029\ud838\udc08\u4b3a1.")", kIgnoredFillers},
    {R"("\u17b4.\ucb87-")", kIgnoredFillers},
    {R"("\u17b4.\u110d\u1170\u11ae-")", kIgnoredFillers},
    {R"("\u10c1\u10b16\u0318\u3002\u00df\u1b03")", kUpperCase},
    {R"("\u10c1\u10b16\u0318\u3002SS\u1b03")", kUpperCase},
    {R"("\u10c1\u2d116\u0318\u3002Ss\u1b03")", kUpperCase},
    {R"("\u10c1\u10b16\u0318.SS\u1b03")", kUpperCase},
    {R"("\u10c1\u2d116\u0318.Ss\u1b03")", kUpperCase},
};

// Linear search over the list by exact name; nullptr means the case is not a known difference.
const KnownDifference* find_known(const std::string& name) {
  for (const auto& known : kKnownDifferences) {
    if (known.input == name) return &known;
  }
  return nullptr;
}

// Returns an empty string when the case passes, otherwise what went wrong. The IDNA processing
// happens inside support::parse, so every outcome is checked through the parsed URL.
std::string run_case(const json& test) {
  const std::string input = test["input"].get<std::string>();
  auto url = zunri::support::parse("https://" + input + "/x");
  // A null output means the case expects the parse to fail; any successful parse is reported
  // together with the host it produced.
  if (test["output"].is_null()) {
    return url ? "parsed with host " + quoted(url->hostname()) + ", expected failure" : "";
  }
  const std::string output = test["output"].get<std::string>();
  // The parser's own error text is included, so the report shows why the parse failed.
  if (!url) return "failed to parse (" + url.error() + "), expected host " + quoted(output);
  if (url->host_and_port() != output || url->hostname() != output || url->pathname() != "/x" ||
      url->href() != "https://" + output + "/x") {
    return "parsed as " + quoted(url->href()) + ", expected host " + quoted(output);
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  // A load failure exits with 2, which is distinct from the 1 used for unexpected results.
  const auto loaded = zunri::conformance::read_wpt_data(argc, argv, "url/resources/IdnaTestV2.json");
  if (!loaded) return 2;
  const json& data = *loaded;

  // failed counts every failing case, listed or not. unexpected counts only unlisted failures and
  // stale entries, and it alone decides the exit code.
  int passed = 0, failed = 0, skipped = 0, unexpected = 0;
  for (const json& test : data) {
    if (!test.is_object()) continue;  // header comments
    const std::string input = test["input"].get<std::string>();
    const std::string name = quoted(input);
    if (input.empty()) {
      // "https:///x" would take "x" as the host: an empty host cannot be written into a URL.
      ++skipped;
      std::cout << "SKIP " << name << ": an empty host cannot be expressed as https://{input}/x\n";
      continue;
    }
    const std::string problem = run_case(test);
    // The lookup uses the same quoted name that is printed, so the list entries must be written in
    // that form.
    const KnownDifference* known = find_known(name);
    if (problem.empty()) {
      ++passed;
      // A listed case that passes counts as both passed and unexpected, so the run fails until its
      // entry is removed.
      if (known != nullptr) {
        ++unexpected;
        std::cout << "STALE " << name << ": passes now, remove it from the known differences\n";
      }
      continue;
    }
    ++failed;
    // A listed failure still counts in failed but not in unexpected, so it does not change the
    // exit code.
    if (known != nullptr) {
      std::cout << "KNOWN " << name << ": " << problem << " (" << known->reason << ")\n";
    } else {
      ++unexpected;
      std::cout << "FAIL " << name << ": " << problem << "\n";
    }
  }
  std::cout << passed << " passed, " << failed << " failed, " << skipped << " skipped\n";
  // Exits with 0 even when KNOWN lines were printed, and with 1 only when there were FAIL or STALE
  // lines.
  return unexpected == 0 ? 0 : 1;
}
