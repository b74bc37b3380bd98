#include "support/json_reader.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace zunri::support {
namespace {

using json = nlohmann::json;

// Builds the value from parser events, as nlohmann's own DOM parser does, but stops at the
// first key that its object already holds (the library would keep the last one silently).
class StrictDomBuilder : public nlohmann::json_sax<json> {
 public:
  bool null() override { return put(nullptr); }
  bool boolean(bool value) override { return put(value); }
  bool number_integer(number_integer_t value) override { return put(value); }
  bool number_unsigned(number_unsigned_t value) override { return put(value); }
  bool number_float(number_float_t value, const string_t&) override { return put(value); }
  bool string(string_t& value) override { return put(std::move(value)); }
  bool binary(binary_t& value) override { return put(json::binary(std::move(value))); }

  bool start_object(std::size_t) override {
    if (!put(json::object())) return false;
    open_.push_back(last_);
    return true;
  }
  bool key(string_t& name) override {
    json& object = *open_.back();
    if (object.contains(name)) {
      error_ = "duplicate key `" + name + "`";
      return false;
    }
    slot_ = &object[name];
    return true;
  }
  bool end_object() override {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    if (!put(json::array())) return false;
    open_.push_back(last_);
    return true;
  }
  bool end_array() override {
    open_.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error_ = ex.what();
    // Drop the library's "[json.exception.parse_error.101] " tag; the rest reads well.
    if (const auto tag_end = error_.find("] "); error_.rfind("[json.exception.", 0) == 0 && tag_end != error_.npos)
      error_.erase(0, tag_end + 2);
    return false;
  }

  json& root() { return root_; }
  const std::string& error() const { return error_; }

 private:
  // Places a value: the root, the next element of the open array, or the slot of the key
  // just read in the open object. Containers on `open_` are only changed at the top, so
  // the pointers below it stay valid.
  template <typename V>
  bool put(V&& value) {
    if (open_.empty()) {
      root_ = json(std::forward<V>(value));
      last_ = &root_;
    } else if (json& top = *open_.back(); top.is_array()) {
      top.emplace_back(std::forward<V>(value));
      last_ = &top.back();
    } else {
      *slot_ = json(std::forward<V>(value));
      last_ = slot_;
    }
    return true;
  }

  json root_;
  std::vector<json*> open_;  // the containers being filled, innermost last
  json* slot_ = nullptr;     // the member of the open object whose key was read last
  json* last_ = nullptr;     // the value placed last
  std::string error_;
};

}  // namespace

Result<nlohmann::json> read_json(std::string_view text) {
  try {
    StrictDomBuilder builder;
    const bool ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true);
    if (!ok) return fail(builder.error().empty() ? std::string("invalid JSON") : builder.error());
    return std::move(builder.root());
  } catch (const std::exception& ex) {
    return fail(std::string("invalid JSON: ") + ex.what());
  }
}

}  // namespace zunri::support
