/*
 * Validates an RFC 3339 date-time in one left-to-right pass and returns no parsed value. A
 * position index is passed by reference through read_digits and expect, which advance it only when
 * they succeed. check_rfc3339_date_time uses them to read the fixed-width fields in order,
 * stopping at the first mismatch. Range checks follow each group of fields, and the leap-second
 * test runs last because it needs the offset. Every failure goes through bad, which quotes the
 * whole input in the message.
 */
#include "support/rfc3339.h"

#include <string>

namespace zunri::support {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` digits at `pos`.
bool read_digits(std::string_view s, std::size_t& pos, std::size_t count, int& value) {
  // Fails before reading when fewer than `count` characters remain; callers pass at most 4, so
  // `value` stays below 10000.
  if (pos + count > s.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = s[pos + i];
    if (!is_digit(c)) return false;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return true;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Requires month in 1..12, which the month range check ensures by running before this is called;
  // only February varies.
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

Status bad(std::string_view text, const char* why) {
  return fail("invalid date-time `" + std::string(text) + "`: " + why);
}

}  // namespace

Status check_rfc3339_date_time(std::string_view text) {
  std::size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!read_digits(text, pos, 4, year) || !expect(text, pos, '-') || !read_digits(text, pos, 2, month) ||
      !expect(text, pos, '-') || !read_digits(text, pos, 2, day))
    return bad(text, "expected YYYY-MM-DD");
  if (month < 1 || month > 12) return bad(text, "month out of range");
  if (day < 1 || day > days_in_month(year, month)) return bad(text, "day out of range");
  if (pos >= text.size() || (text[pos] != 'T' && text[pos] != 't')) return bad(text, "expected `T` after the date");
  ++pos;
  if (!read_digits(text, pos, 2, hour) || !expect(text, pos, ':') || !read_digits(text, pos, 2, minute) ||
      !expect(text, pos, ':') || !read_digits(text, pos, 2, second))
    return bad(text, "expected hh:mm:ss");
  if (hour > 23) return bad(text, "hour out of range");
  if (minute > 59) return bad(text, "minute out of range");
  // 60 passes here and is narrowed to 23:59 UTC once the offset is known.
  if (second > 60) return bad(text, "second out of range");
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && is_digit(text[pos])) ++pos;
    if (pos == start) return bad(text, "expected digits after `.`");
  }
  if (pos >= text.size()) return bad(text, "missing time offset");
  int offset_minutes = 0;
  if (text[pos] == 'Z' || text[pos] == 'z') {
    ++pos;
  } else if (text[pos] == '+' || text[pos] == '-') {
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    int offset_hour = 0, offset_minute = 0;
    if (!read_digits(text, pos, 2, offset_hour) || !expect(text, pos, ':') ||
        !read_digits(text, pos, 2, offset_minute))
      return bad(text, "expected a time offset +hh:mm or -hh:mm");
    if (offset_hour > 23 || offset_minute > 59) return bad(text, "time offset out of range");
    offset_minutes = sign * (offset_hour * 60 + offset_minute);
  } else {
    return bad(text, "expected a time offset `Z`, +hh:mm or -hh:mm");
  }
  if (pos != text.size()) return bad(text, "unexpected text after the time offset");
  if (second == 60) {
    // Local time = UTC + offset, so UTC = local - offset (minutes of the day, wrapped).
    const int utc_minute_of_day = ((hour * 60 + minute - offset_minutes) % 1440 + 1440) % 1440;
    if (utc_minute_of_day != 23 * 60 + 59) return bad(text, "a leap second can only occur at 23:59:60 UTC");
  }
  return {};
}

}  // namespace zunri::support
