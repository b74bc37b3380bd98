// Reads arbitrary bytes with the strict JSON reader and compares it with the library's own
// parser: both must agree on what is JSON, except that the strict reader also refuses a
// repeated key; a value it reads equals the library's, and reads back from its own text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "support/json_reader.h"

namespace {

[[noreturn]] void report(const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto strict = zunri::support::read_json(text);
  const nlohmann::json library = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);

  if (!strict) {
    if (strict.error().empty()) report("an error without a message", text);
    if (!library.is_discarded() && strict.error().rfind("duplicate key `", 0) != 0)
      report("refused valid JSON for another reason than a repeated key", strict.error());
    return 0;
  }
  if (library.is_discarded()) report("accepted what the library refuses", text);
  if (*strict != library) report("read another value than the library", text);
  const std::string written = strict->dump();
  const auto again = zunri::support::read_json(written);
  if (!again) report("its own output does not read again", again.error());
  if (*again != *strict) report("its own output reads to another value", written);
  return 0;
}
