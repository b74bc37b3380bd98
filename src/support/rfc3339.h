#pragma once
// Checks that a text is an RFC 3339 date-time: "1985-04-12T23:20:50.52Z",
// "1996-12-19T16:39:57-08:00".
//
//   - full-date "T" full-time; full-time = hh:mm:ss [.fraction] offset; offset "Z" or
//     +hh:mm / -hh:mm; the fraction has one or more digits, any number of them;
//   - month 01-12, day within the month (29 February only in leap years), hour 00-23,
//     minute 00-59, offset hour 00-23 and minute 00-59;
//   - second 60 (a leap second) is accepted only where one can occur: at 23:59 UTC, after
//     the offset is applied. Whether a leap second was actually inserted on that day needs
//     a table and is not checked;
//   - "t" and "z" are accepted in lower case, as the format allows;
//   - a space instead of "T" is refused: the format allows it only by agreement between
//     the parties, and nothing here agrees to it.

#include <string_view>

#include "support/result.h"

namespace zunri::support {

// Ok, or an error saying what is wrong.
Status check_rfc3339_date_time(std::string_view text);

inline bool is_rfc3339_date_time(std::string_view text) { return check_rfc3339_date_time(text).ok(); }

}  // namespace zunri::support
