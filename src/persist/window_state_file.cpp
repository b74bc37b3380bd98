/*
 * Converts the window-state cache to and from JSON text, and moves it between disk and memory.
 * Parsing goes through record_from_json, which demands all ten fields through read_integer and
 * read_bool. Before any range check, integer_of folds nlohmann's separate signed and unsigned
 * integer kinds into one int64_t. Loading reads the whole file in binary and hands the bytes to
 * the parser. Saving first creates the folder, then removes temporary files left by a killed save,
 * then replaces the file atomically with the serialized text.
 */
#include "persist/window_state_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "persist/atomic_file.h"
#include "persist/temporary_files.h"

namespace zunri::persist {
namespace {

using nlohmann::json;

// nlohmann stores a non-negative integer as unsigned, so this branch sees values such as
// 3000000000. Anything above INT64_MAX (2^63 and up) cannot be held and is refused rather than
// wrapped.
std::optional<int64_t> integer_of(const json& value) {
  if (value.is_number_unsigned()) {
    const auto v = value.get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(v);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  return std::nullopt;  // floats, strings, booleans, null, objects, arrays
}

template <typename T>
bool read_integer(const json& record, const char* name, T& out) {
  const auto it = record.find(name);
  if (it == record.end()) return false;
  const auto v = integer_of(*it);
  // A missing member, a non-integer and an out-of-range value all give false alike. When T is a
  // 32-bit integer, 4294967296 is refused here instead of being truncated.
  if (!v || *v < std::numeric_limits<T>::min() || *v > std::numeric_limits<T>::max()) return false;
  out = static_cast<T>(*v);
  return true;
}

// Only a JSON boolean counts; 0, 1 or "true" are refused.
bool read_bool(const json& record, const char* name, bool& out) {
  const auto it = record.find(name);
  if (it == record.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

std::optional<WindowState> record_from_json(const json& record) {
  if (!record.is_object()) return std::nullopt;
  WindowState s;
  // The && chain stops at the first missing or bad field, so s may be half filled, but it is then
  // discarded. Members other than these ten are never looked at.
  const bool complete =
      read_integer(record, "width", s.width) && read_integer(record, "height", s.height) &&
      read_integer(record, "x", s.x) && read_integer(record, "y", s.y) &&
      read_integer(record, "prev_x", s.prev_x) && read_integer(record, "prev_y", s.prev_y) &&
      read_bool(record, "maximized", s.maximized) && read_bool(record, "visible", s.visible) &&
      read_bool(record, "decorated", s.decorated) && read_bool(record, "fullscreen", s.fullscreen);
  if (!complete) return std::nullopt;
  return s;
}

}  // namespace

std::string serialize_window_states(const StateCache& cache) {
  // ordered_json keeps insertion order, so the fields come out exactly in the order assigned
  // below, and the labels in the cache's own iteration order.
  nlohmann::ordered_json root = nlohmann::ordered_json::object();
  for (const auto& [label, s] : cache) {
    nlohmann::ordered_json record;
    record["width"] = s.width;
    record["height"] = s.height;
    record["x"] = s.x;
    record["y"] = s.y;
    record["prev_x"] = s.prev_x;
    record["prev_y"] = s.prev_y;
    record["maximized"] = s.maximized;
    record["visible"] = s.visible;
    record["decorated"] = s.decorated;
    record["fullscreen"] = s.fullscreen;
    root[label] = std::move(record);
  }
  // A label that is not valid UTF-8 is written with U+FFFD rather than failing the save.
  return root.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<StateCache> parse_window_states(std::string_view text) {
  // With exceptions off, malformed or empty text gives a discarded value instead of throwing.
  const json root = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) return fail("the window-state file is not JSON");
  if (!root.is_object()) return fail("the window-state file is not an object of window records");
  StateCache cache;
  // One bad record fails the whole parse, so a partly valid file never yields a partial cache.
  for (const auto& [label, value] : root.items()) {
    auto record = record_from_json(value);
    if (!record) return fail("the window-state record of `" + label + "` is incomplete or has a wrong value");
    cache[label] = *record;
  }
  return cache;
}

Result<StateCache> load_window_state_file(const std::string& path) {
  // Binary mode passes the bytes on disk to the parser with no newline translation.
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot open " + path + ": " + std::strerror(errno));
  std::ostringstream content;
  content << in.rdbuf();
  // Only a hard read error is caught here; an empty file reaches the parser and is reported as not
  // JSON.
  if (in.bad()) return fail("cannot read " + path);
  return parse_window_states(content.str());
}

Status save_window_state_file(const std::string& path, const StateCache& cache) {
  std::error_code error;
  // A bare file name has an empty parent, and then no folder is created.
  const auto folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) {
    // Succeeds without error when the folder already exists.
    std::filesystem::create_directories(folder, error);
    if (error) return fail("cannot create " + folder.string() + ": " + error.message());
  }
  // What a save that was killed half-way left beside the file goes now.
  remove_stale_temporary_files(path);
  return replace_file_atomically(path, serialize_window_states(cache));
}

}  // namespace zunri::persist
