#pragma once
// Reading the public test data files shared by the conformance suites.

#include <cctype>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace zunri::conformance {

using nlohmann::json;

// A text as a JSON string literal (non-ASCII escaped), for naming cases in the output.
inline std::string quoted(const std::string& text) { return json(text).dump(-1, ' ', true); }

// The data holds lone surrogates (\ud900 escapes), which script strings allow and which turn
// into U+FFFD on their way into a URL; JSON readers reject them, so do that turn here.
inline std::string replace_lone_surrogates(const std::string& text) {
  auto surrogate_at = [&text](size_t i, unsigned low, unsigned high) {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return false;
    for (size_t k = i + 2; k < i + 6; ++k) {
      if (!std::isxdigit(static_cast<unsigned char>(text[k]))) return false;
    }
    const unsigned value = std::stoul(text.substr(i + 2, 4), nullptr, 16);
    return value >= low && value <= high;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    if (surrogate_at(i, 0xD800, 0xDBFF) && surrogate_at(i + 6, 0xDC00, 0xDFFF)) {
      out.append(text, i, 12);
      i += 11;
    } else if (surrogate_at(i, 0xD800, 0xDFFF)) {
      out += "\\uFFFD";
      i += 5;
    } else {
      out.append(text, i, 2);  // any other escape, kept as it is
      ++i;
    }
  }
  return out;
}

// Reads `<wpt folder>/<relative>` given as the program's argument; says why on stderr and
// returns nothing when the data cannot be read.
inline std::optional<json> read_wpt_data(int argc, char** argv, const std::string& relative) {
  if (argc < 2) {
    std::cerr << "usage: " << argv[0] << " <wpt folder>\n";
    return std::nullopt;
  }
  const std::string path = std::string(argv[1]) + "/" + relative;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::cerr << "cannot open " << path << "\n";
    return std::nullopt;
  }
  try {
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return json::parse(replace_lone_surrogates(text));
  } catch (const json::exception& error) {
    std::cerr << "cannot parse " << path << ": " << error.what() << "\n";
    return std::nullopt;
  }
}

}  // namespace zunri::conformance
