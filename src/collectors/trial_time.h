#pragma once
// Readable end times for the my-trials rows: a millisecond stamp is read the way the script
// engine's Date reads it in the local time zone; a second stamp is counted on from
// 1970-01-01 08:00:00 as a plain date-time.
#include <ctime>
#include <string>
#include <string_view>

namespace bexol {

// "yyyy-M-d HH:mm:ss" for a millisecond stamp (month and day without leading zeros); for a
// 10-character stamp "yyyy-M-dd " + "HH:mm:ss" (24-hour locales) or "hh:mm:ss". "" when the
// stamp is not a number (or is blank) or lies outside the dates the engine can show.
std::string FormatTrialTime(std::string_view stamp);
std::string FormatTrialTime(std::string_view stamp, bool uses24Hour);
// FormatTrialTime of the first 13 characters of an end time (column 4 of a my-trials row).
std::string FormatTrialEndTime(std::string_view endTime);

// The engine's date text of a millisecond time in the local time zone, such as
// "Sat Apr 14 10:00:00 UTC+0800 2018"; "NaN" when the stamp text is not a time.
std::string ScriptDateText(std::string_view stamp);
// Year + "-" + month number + "-" + day + " " + time from such a text; a month name outside
// Jan to Dec stays as it is; "" for fewer than six parts.
std::string TrialTimeFromDateText(std::string_view dateText);

// Whether the user's locale shows times in 24-hour form.
bool LocaleUses24Hour();

// The date part (a picture such as "yyyy-M-dd ", used when it has at least 3 characters)
// followed by the time part ("hh:mm:ss" 12-hour without a marker, "HH:mm:ss" 24-hour;
// `force24Hour` makes h act as H). "" when the value is not a valid calendar time.
std::string FormatSystemTime(const std::tm& value, std::string_view dateFormat, std::string_view timeFormat,
                             bool force24Hour);

}  // namespace bexol
