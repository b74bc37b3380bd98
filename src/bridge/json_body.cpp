/*
 * Parses a call's JSON text from SAX events into an InvokeBody and can cut a sub-body out of one
 * at a JSON pointer. When an object key repeats, the first value is kept and the repeated member's
 * pointer is recorded. BodyBuilder keeps a stack of frames, one per open array or object. Each
 * frame holds its container, its own pointer and, for objects, the keys seen so far and where the
 * next member's value goes. Values of repeated keys are built into a side list and dropped along
 * with the builder.
 */
#include "bridge/json_body.h"

#include <list>
#include <set>
#include <string>
#include <vector>

namespace zunri::bridge {
namespace {

using nlohmann::json;

// Escapes `~` as `~0` and `/` as `~1`, one character at a time so an escape is never escaped
// again: "a/b~c" becomes "a~1b~0c".
std::string escape_pointer_token(std::string_view token) {
  std::string out;
  for (char c : token) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

// Builds the document from parser events, noting repeated keys.
class BodyBuilder : public nlohmann::json_sax<json> {
 public:
  json root;
  std::vector<std::string> repeated;
  std::string error;

  bool null() override { return place(json(nullptr)); }
  bool boolean(bool v) override { return place(json(v)); }
  bool number_integer(number_integer_t v) override { return place(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return place(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return place(json(v)); }
  bool string(string_t& v) override { return place(json(std::move(v))); }
  bool binary(binary_t& v) override { return place(json::binary(std::move(v))); }

  bool start_object(std::size_t) override { return open(json::object()); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    Frame& top = frames_.back();
    // The pointer is built before the duplicate check, so a repeat of "x" inside "/rects/0" is
    // listed as "/rects/0/x".
    top.member_pointer = top.pointer + "/" + escape_pointer_token(k);
    // A key already seen in this object sends its value to a side slot: {"a":1,"a":2} keeps 1 and
    // lists "/a".
    if (!top.keys.insert(k).second) {
      repeated.push_back(top.member_pointer);
      // What lies inside a dropped value must not be taken for a part of the kept one.
      top.member_pointer.insert(0, 1, '\x01');
      // std::list never moves its elements, so this slot stays valid while later discarded values
      // are added.
      top.slot = &discarded_.emplace_back();
    } else {
      top.slot = &(*top.value)[k];
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error = ex.what();
    return false;
  }

 private:
  struct Frame {
    json* value = nullptr;
    std::string pointer;
    std::set<std::string, std::less<>> keys;  // objects: keys seen so far
    json* slot = nullptr;                     // objects: where the next member's value goes
    std::string member_pointer;
  };

  // Stores `v` where the current container wants it; returns where it went and its pointer.
  json* store(json v, std::string& pointer) {
    if (frames_.empty()) {
      root = std::move(v);
      pointer.clear();
      return &root;
    }
    Frame& top = frames_.back();
    if (top.value->is_array()) {
      // The index is the size before the push, which is the new element's own index: the third
      // item under "/rects" gets "/rects/2".
      pointer = top.pointer + "/" + std::to_string(top.value->size());
      top.value->push_back(std::move(v));
      return &top.value->back();
    }
    pointer = top.member_pointer;
    *top.slot = std::move(v);
    return top.slot;
  }
  bool place(json v) {
    std::string pointer;
    store(std::move(v), pointer);
    return true;
  }
  bool open(json v) {
    Frame frame;
    // Outer containers are not modified while a child frame is open, so the addresses held in
    // frames stay valid until their frame is popped.
    frame.value = store(std::move(v), frame.pointer);
    frames_.push_back(std::move(frame));
    return true;
  }
  bool close() {
    frames_.pop_back();
    return true;
  }

  std::vector<Frame> frames_;
  std::list<json> discarded_;  // values of repeated keys (stable addresses while parsing)
};

}  // namespace

Result<app::InvokeBody> read_json_body(std::string_view text) {
  BodyBuilder builder;
  bool ok = false;
  try {
    // Strict mode also rejects text after the first value; a false return goes through
    // parse_error, which keeps the parser's message.
    ok = json::sax_parse(text, &builder, json::input_format_t::json, true);
  } catch (const std::exception& e) {
    return fail(std::string("invalid JSON body: ") + e.what());
  }
  if (!ok) return fail("invalid JSON body: " + builder.error);
  app::InvokeBody body;
  body.json = std::move(builder.root);
  body.repeated_keys = std::move(builder.repeated);
  return body;
}

app::InvokeBody sub_body(const app::InvokeBody& body, std::string_view pointer) {
  app::InvokeBody out;
  try {
    // A malformed pointer and a missing member both throw, and either one gives a null value.
    out.json = body.json.at(json::json_pointer(std::string(pointer)));
  } catch (const std::exception&) {
    out.json = nullptr;
  }
  for (const auto& repeated : body.repeated_keys) {
    // Only pointers strictly below `pointer` are kept, re-rooted there: with "/rects",
    // "/rects/0/x" becomes "/0/x", while "/rectsX/a" and "/rects" itself are skipped.
    if (repeated.size() > pointer.size() && repeated.compare(0, pointer.size(), pointer) == 0 &&
        repeated[pointer.size()] == '/') {
      out.repeated_keys.push_back(repeated.substr(pointer.size()));
    }
  }
  return out;
}

}  // namespace zunri::bridge
