// Decoding the buddy's rectangles from untrusted JSON text, as buddy_hitbox receives it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "bridge/json_body.h"
#include "desktop/rect_decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto body = zunri::bridge::read_json_body(text);
  if (!body) return 0;
  (void)zunri::desktop::decode_rects(body->json, body->repeated_keys);
  auto rects = zunri::bridge::sub_body(*body, "/rects");
  (void)zunri::desktop::decode_rects(rects.json, rects.repeated_keys);
  return 0;
}
