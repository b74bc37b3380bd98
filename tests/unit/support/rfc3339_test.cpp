#include "support/rfc3339.h"

#include <gtest/gtest.h>

namespace zunri::support {
namespace {

TEST(Rfc3339, AcceptsValidDateTimes) {
  for (const char* text : {
           "1985-04-12T23:20:50.52Z",
           "1996-12-19T16:39:57-08:00",
           "1937-01-01T12:00:27.87+00:20",
           "2020-01-01T00:00:00Z",
           "2020-01-01T00:00:00.123456789012Z",
           "2020-01-01t00:00:00z",       // lower-case separator and zone letter
           "2000-02-29T00:00:00Z",       // leap year divisible by 400
           "2024-02-29T00:00:00+01:00",  // ordinary leap year
           "1990-12-31T23:59:60Z",       // leap second at the end of the UTC day
           "1990-12-31T15:59:60-08:00",  // the same leap second, local time
           "1990-12-31T23:59:60.5Z",
           "0000-01-01T00:00:00Z",
           "9999-12-31T23:59:59+23:59",
       }) {
    SCOPED_TRACE(text);
    const Status status = check_rfc3339_date_time(text);
    EXPECT_TRUE(status.ok()) << status.error();
  }
}

TEST(Rfc3339, RefusesInvalidDateTimes) {
  for (const char* text : {
           "",
           "2020-01-01",                 // date only
           "2020-01-01T00:00:00",        // no offset
           "2020-01-01 00:00:00Z",       // space separator
           "2020-01-01T00:00Z",          // no seconds
           "2020-1-01T00:00:00Z",
           "20200-01-01T00:00:00Z",
           "2020-00-01T00:00:00Z",
           "2020-13-01T00:00:00Z",
           "2020-01-00T00:00:00Z",
           "2020-01-32T00:00:00Z",
           "2020-04-31T00:00:00Z",
           "2021-02-29T00:00:00Z",       // not a leap year
           "1900-02-29T00:00:00Z",       // century, not a leap year
           "2020-01-01T24:00:00Z",
           "2020-01-01T00:60:00Z",
           "2020-01-01T00:00:61Z",
           "1990-12-31T23:58:60Z",       // leap second on the wrong minute
           "1990-12-31T22:59:60Z",       // leap second on the wrong hour
           "1990-12-31T23:59:60+01:00",  // 22:59 UTC
           "2020-01-01T00:00:00.Z",
           "2020-01-01T00:00:00,5Z",
           "2020-01-01T00:00:00+0100",
           "2020-01-01T00:00:00+24:00",
           "2020-01-01T00:00:00+01:60",
           "2020-01-01T00:00:00+1:00",
           "2020-01-01T00:00:00ZZ",
           "2020-01-01T00:00:00Z ",
           " 2020-01-01T00:00:00Z",
           "2020-01-01T00:00:00UTC",
           "2020-01-01X00:00:00Z",
           "２０２０-01-01T00:00:00Z",    // non-ASCII digits
       }) {
    SCOPED_TRACE(text);
    const Status status = check_rfc3339_date_time(text);
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.error().find("invalid date-time"), std::string::npos);
  }
}

}  // namespace
}  // namespace zunri::support
