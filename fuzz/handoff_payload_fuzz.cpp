// Decodes arbitrary bytes as a handoff payload of each message value. The decoded fields,
// joined again with their separator, must give the payload's text with every ill-formed
// UTF-8 part replaced by one U+FFFD, exactly as ICU replaces them.

#include <unicode/ustring.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "persist/handoff_payload.h"

namespace {

using zunri::persist::Handoff;

[[noreturn]] void report(const char* what, std::string_view expected, std::string_view actual) {
  std::fprintf(stderr, "%s\n  expected: %.*s\n  actual:   %.*s\n", what, static_cast<int>(expected.size()),
               expected.data(), static_cast<int>(actual.size()), actual.data());
  std::abort();
}

// The text ICU makes of `bytes`, substituting U+FFFD for each maximal ill-formed subpart.
std::string icu_lossy(std::string_view bytes) {
  if (bytes.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  int32_t units = 0;
  std::u16string utf16(bytes.size() + 1, u'\0');
  u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &units, bytes.data(),
                       static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) std::abort();
  utf16.resize(static_cast<size_t>(units));
  std::string utf8(utf16.size() * 3 + 1, '\0');
  int32_t length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(utf8.data(), static_cast<int32_t>(utf8.size()), &length, utf16.data(), units, &status);
  if (U_FAILURE(status)) std::abort();
  utf8.resize(static_cast<size_t>(length));
  return utf8;
}

std::string joined(const Handoff& handoff, char separator) {
  std::string text = handoff.working_directory;
  for (const auto& argument : handoff.arguments) {
    text.push_back(separator);
    text += argument;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  const std::string text = zunri::persist::utf8_lossy(payload);
  const std::string expected = icu_lossy(payload);
  if (text != expected) report("lossy UTF-8 differs from ICU", expected, text);

  const auto current = zunri::persist::decode_handoff(zunri::persist::kHandoffFormat, payload);
  if (!current) std::abort();
  if (joined(*current, '\0') != text)
    report("fields do not join back to the payload", text, joined(*current, '\0'));
  if (zunri::persist::encode_handoff(current->working_directory, current->arguments) != text)
    report("encoding the decoded fields does not give the payload", text, joined(*current, '\0'));

  const auto older = zunri::persist::decode_handoff(zunri::persist::kHandoffFormatPipes, payload);
  if (!older) std::abort();
  const std::string head = icu_lossy(payload.substr(0, payload.find('\0')));
  if (joined(*older, '|') != head) report("older format: fields do not join back", head, joined(*older, '|'));

  if (zunri::persist::decode_handoff(size, payload) && size != zunri::persist::kHandoffFormat &&
      size != zunri::persist::kHandoffFormatPipes)
    std::abort();  // any other message value is not a handoff
  return 0;
}
