/*
 * Tests decode_rects, which turns a JSON list into Rect values. Each element must be an object
 * with x, y, w and h, or an array of exactly four numbers. The second argument lists JSON
 * pointers, relative to the list, of keys that occurred twice. A repeated x, y, w or h fails
 * decoding, while a repeated key the decoder ignores does not. The first bad element fails the
 * whole list, and the message names the shape that was expected.
 */
#include "desktop/rect_decoding.h"

#include <gtest/gtest.h>

#include "unit/printers.h"

namespace zunri::desktop {
namespace {

using nlohmann::json;

TEST(RectDecoding, AcceptedShapes) {
  struct Case {
    const char* json;
    std::vector<Rect> rects;
  };
  // Extra keys are ignored and key order does not matter. Negative and zero sizes pass, because
  // decoding checks only shape and type. Integers too large for exact double precision are
  // converted, not refused.
  const Case cases[] = {
      {R"([{"x":10,"y":20,"w":100,"h":50},[0,0,5.5,5]])", {{10, 20, 100, 50}, {0, 0, 5.5, 5}}},
      {R"([])", {}},
      {R"([{"x":1,"y":2,"w":3,"h":4,"z":"ignored"}])", {{1, 2, 3, 4}}},
      {R"([{"h":4,"w":3,"y":2,"x":1}])", {{1, 2, 3, 4}}},
      {R"([[-1,-2.5,0,-3]])", {{-1, -2.5, 0, -3}}},
      {R"([[18446744073709551615,-9223372036854775808,1e300,0.1]])",
       {{18446744073709551615.0, -9223372036854775808.0, 1e300, 0.1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto rects = decode_rects(json::parse(c.json), {});
    ASSERT_TRUE(rects.ok()) << rects.error();
    EXPECT_EQ(*rects, c.rects);
  }
}

TEST(RectDecoding, RefusedShapes) {
  struct Case {
    const char* json;
    std::vector<std::string> repeated;
    const char* error;
  };
  // Keys match case-sensitively, so "X" leaves x missing. A null value is reported as a wrong
  // type, not as a missing field.
  const Case cases[] = {
      {R"({"x":1})", {}, "invalid type: map, expected a sequence"},
      {R"(null)", {}, "invalid type: null, expected a sequence"},
      {R"([[1,2,3]])", {}, "invalid length 3, expected an array of 4 numbers"},
      {R"([[1,2,3,4,5]])", {}, "invalid length 5, expected an array of 4 numbers"},
      {R"([{"x":1,"y":2,"w":3}])", {}, "missing field `h`"},
      {R"([{"X":1,"y":2,"w":3,"h":4}])", {}, "missing field `x`"},
      {R"([{"x":1,"y":2,"w":3,"h":4}])", {"/0/x"}, "duplicate field `x`"},
      {R"([[1,"2",3,4]])", {}, "invalid type: string \"2\", expected a number"},
      {R"([{"x":"1","y":2,"w":3,"h":4}])", {}, "invalid type: string \"1\", expected a number"},
      {R"([[1,true,3,4]])", {}, "invalid type: boolean `true`, expected a number"},
      {R"([[1,null,3,4]])", {}, "invalid type: null, expected a number"},
      {R"([{"x":1,"y":2,"w":3,"h":null}])", {}, "invalid type: null, expected a number"},
      {R"([5])", {}, "invalid type: integer `5`, expected a rectangle (an object with x, y, w, h or an array of 4 numbers)"},
      {R"(["1,2,3,4"])", {},
       "invalid type: string \"1,2,3,4\", expected a rectangle (an object with x, y, w, h or an array of 4 numbers)"},
      // The first bad element fails the whole list, wherever it is.
      {R"([[0,0,1,1],[0,0,1]])", {}, "invalid length 3, expected an array of 4 numbers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto rects = decode_rects(json::parse(c.json), c.repeated);
    ASSERT_FALSE(rects.ok());
    EXPECT_EQ(rects.error(), c.error);
  }
}

TEST(RectDecoding, RepeatedExtraKeyIsIgnored) {
  auto rects = decode_rects(json::parse(R"([{"x":1,"y":2,"w":3,"h":4,"z":1}])"), {"/0/z"});
  ASSERT_TRUE(rects.ok());
  EXPECT_EQ(rects->size(), 1U);
}

TEST(RectDecoding, RepeatedKeyOfAnotherElementDoesNotCount) {
  // "/0/x" names a key of element 0, which is an array, so it has no effect on the object at index
  // 1; "/1/h" does.
  auto rects = decode_rects(json::parse(R"([[1,2,3,4],{"x":1,"y":2,"w":3,"h":4}])"), {"/0/x"});
  ASSERT_TRUE(rects.ok());
  auto bad = decode_rects(json::parse(R"([[1,2,3,4],{"x":1,"y":2,"w":3,"h":4}])"), {"/1/h"});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "duplicate field `h`");
}

}  // namespace
}  // namespace zunri::desktop
