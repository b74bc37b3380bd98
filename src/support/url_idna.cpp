// Domain names to ASCII through ICU's UTS #46 implementation, with the options URLs use.

#include <unicode/uidna.h>

#include <array>

#include "support/url_host.h"

namespace zunri::support {
namespace {

// ICU's processors are immutable after opening and safe to share between threads.
const UIDNA* uts46(bool be_strict) {
  auto open = [](uint32_t options) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(options, &status);
    return U_SUCCESS(status) ? idna : nullptr;
  };
  const uint32_t common = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                          UIDNA_NONTRANSITIONAL_TO_UNICODE;
  static const UIDNA* const lenient = open(common);
  static const UIDNA* const strict = open(common | UIDNA_USE_STD3_RULES);
  return be_strict ? strict : lenient;
}

// ICU always checks hyphen placement and DNS lengths; URLs turn the hyphen checks off, and
// the length checks off unless strict.
uint32_t ignored_errors(bool be_strict) {
  uint32_t ignored = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if (!be_strict) {
    ignored |= UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
  }
  return ignored;
}

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' &&
         label[3] == '-';
}

// Plain ASCII names without Punycode labels come out of UTS #46 lower-cased and otherwise
// unchanged (with the options above nothing in them can fail), so most hosts skip ICU.
// Writes the lower-cased name to `out` and returns true when that applies.
bool ascii_fast_path(std::string_view domain, std::string& out) {
  out.resize(domain.size());
  bool label_start = true;
  for (size_t i = 0; i < domain.size(); ++i) {
    const auto c = static_cast<unsigned char>(domain[i]);
    if (c >= 0x80) return false;
    if (label_start && starts_with_ace_prefix(domain.substr(i))) return false;
    label_start = c == '.';
    out[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  }
  return true;
}

// A label that still begins with "xn--" after Punycode decoding is refused, so that no
// reader decodes a name twice. Such a label always begins with "xn--xn--" when encoded.
bool decodes_to_ace_prefix(const UIDNA* idna, std::string_view ascii) {
  size_t label_start = 0;
  while (label_start <= ascii.size()) {
    size_t end = ascii.find('.', label_start);
    if (end == std::string_view::npos) end = ascii.size();
    const std::string_view label = ascii.substr(label_start, end - label_start);
    if (label.size() > 8 && label.substr(0, 8) == "xn--xn--") {
      std::array<char, 256> decoded{};
      UErrorCode status = U_ZERO_ERROR;
      UIDNAInfo info = UIDNA_INFO_INITIALIZER;
      const int32_t length = uidna_labelToUnicodeUTF8(idna, label.data(), static_cast<int32_t>(label.size()),
                                                      decoded.data(), decoded.size(), &info, &status);
      if (U_SUCCESS(status) && length >= 4 && starts_with_ace_prefix({decoded.data(), 4})) return true;
    }
    label_start = end + 1;
  }
  return false;
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  std::string result;
  if (be_strict || !ascii_fast_path(domain, result)) {
    const UIDNA* idna = uts46(be_strict);
    if (idna == nullptr) return fail("the IDNA processor is unavailable");
    result.resize(domain.size() * 2 + 64);
    for (int attempt = 0; attempt < 2; ++attempt) {
      UErrorCode status = U_ZERO_ERROR;
      UIDNAInfo info = UIDNA_INFO_INITIALIZER;
      const int32_t length =
          uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), result.data(),
                                 static_cast<int32_t>(result.size()), &info, &status);
      if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
        result.resize(static_cast<size_t>(length));
        continue;
      }
      if (U_FAILURE(status)) return fail("domain cannot be converted to ASCII");
      if ((info.errors & ~ignored_errors(be_strict)) != 0) return fail("invalid domain name");
      result.resize(static_cast<size_t>(length));
      break;
    }
    if (decodes_to_ace_prefix(idna, result)) return fail("label begins with \"xn--\" after decoding");
  }
  if (result.empty()) return fail("empty domain");
  return result;
}

}  // namespace zunri::support
