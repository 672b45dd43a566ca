/*
 * Turns one listing line into an FtpDirEntry. ParseFtpListingLine picks a single parser from the
 * first character and the presence of a semicolon, and a line that parser rejects is not tried as
 * another form. The parsers share the column, number, month and time helpers, and those that read
 * calendar dates get their seconds from FtpCalendarSeconds. Each parser fills a local entry and
 * moves it out only on success, so the caller's entry is unchanged when the result is false.
 */
#include "ftp/ftp_listing.h"

#include <vector>

#include "ftp/ftp_code_page.h"

namespace talvo {
namespace {

// Dates without a year lie at most this far in the past.
constexpr int64_t kYearlessWindowSeconds = 30240000;  // 350 days

// Offsets into the line, `end` exclusive. Positions are kept rather than copies so that a name can
// be cut from the original line with its inner blanks intact.
struct Column {
  size_t begin;
  size_t end;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Runs of blanks count as one separator. `from` lets the caller skip a leading part, and the
// offsets still count from the start of the line.
std::vector<Column> SplitColumns(std::string_view line, size_t from = 0) {
  std::vector<Column> columns;
  size_t i = from;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    // Trailing blanks end here and do not produce an empty column.
    if (i >= line.size()) break;
    const size_t begin = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    columns.push_back({begin, i});
  }
  return columns;
}

std::string_view Text(std::string_view line, const Column& c) {
  return line.substr(c.begin, c.end - c.begin);
}

bool AllDigits(std::string_view s) {
  // An empty text is not a number, which also rejects missing date fields such as the month in
  // "-05-24".
  if (s.empty()) return false;
  for (char c : s) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// Decimal digits to a number, saturating at `limit`.
uint64_t ParseNumber(std::string_view s, uint64_t limit) {
  // The caller must have checked the text with AllDigits, since other characters are not detected
  // here.
  uint64_t value = 0;
  for (char c : s) {
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Testing after each digit keeps `value` far below the 64-bit range however long the text is.
    // With limit 0xFFFFFFFF, "4294967296" gives 4294967295.
    if (value > limit) return limit;
  }
  return value;
}

// 1-12 for a three-letter English month name in any case, else 0.
int MonthNumber(std::string_view s) {
  static constexpr const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                            "jul", "aug", "sep", "oct", "nov", "dec"};
  if (s.size() != 3) return 0;
  for (int m = 0; m < 12; ++m) {
    bool same = true;
    for (int i = 0; i < 3; ++i) {
      char c = s[static_cast<size_t>(i)];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != kMonths[m][i]) same = false;
    }
    if (same) return m + 1;
  }
  return 0;
}

// "H:MM" or "HH:MM" (further ":SS" allowed when `seconds_allowed`).
bool ParseTimeOfDay(std::string_view s, bool seconds_allowed, int* hour, int* minute) {
  const size_t colon = s.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 2) return false;
  const std::string_view h = s.substr(0, colon);
  std::string_view rest = s.substr(colon + 1);
  // Minutes need exactly two digits, so "9:05" is a time and "9:5" is not.
  if (rest.size() < 2 || !AllDigits(h) || !IsDigit(rest[0]) || !IsDigit(rest[1])) return false;
  if (rest.size() > 2) {
    if (!seconds_allowed || rest[2] != ':') return false;
  }
  *hour = static_cast<int>(ParseNumber(h, 99));
  *minute = (rest[0] - '0') * 10 + (rest[1] - '0');
  // The outputs may already have been written when this returns false, so callers must not use
  // them then.
  return *hour < 24 && *minute < 60;
}

// The entry keeps 32 bits of seconds, enough until early 2106. Later dates read as the largest
// value instead of wrapping round to an early one.
uint32_t ClampTime(int64_t seconds) {
  if (seconds < 0) return 0;
  if (seconds > 0xFFFFFFFFLL) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(seconds);
}

int YearOf(int64_t seconds) {
  // Civil year of a day count (days since 1970), after H. Hinnant's algorithm.
  int64_t z = (seconds >= 0 ? seconds : seconds - 86399) / 86400 + 719468;
  // The algorithm counts in eras of 400 years, 146097 days each, with years that begin on 1 March
  // so that the leap day comes last. For 0 seconds, z is 719468, era 4, yoe 369 and doy 306, which
  // is January, hence 369 + 1600 + 1 = 1970.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  return static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

bool SetName(std::string_view name, int32_t code_page, FtpDirEntry* entry) {
  if (name.empty()) return false;
  std::u16string wide = FtpDecode(name, code_page);
  // The limit applies to the decoded name. A longer name drops the whole entry rather than being
  // shortened, as a shortened one would no longer match the file on the server.
  if (wide.empty() || wide.size() > kFtpDirEntryNameMax) return false;
  entry->name = std::move(wide);
  return true;
}

// Reads "+", facts separated by commas, a tab and the name. For "+r,s280,m825718503\tindex.html"
// the entry is a file of 280 bytes with time 825718503.
bool ParseFacts(std::string_view line, int32_t code_page, FtpDirEntry* entry) {
  const size_t tab = line.find('\t');
  if (tab == std::string_view::npos) return false;
  // The tab cannot be at position 0, where the caller found the "+", so `tab - 1` does not wrap.
  std::string_view facts = line.substr(1, tab - 1);
  FtpDirEntry e;
  while (!facts.empty()) {
    const size_t comma = facts.find(',');
    const std::string_view fact = facts.substr(0, comma);
    facts = comma == std::string_view::npos ? std::string_view() : facts.substr(comma + 1);
    if (fact.empty()) continue;
    const std::string_view value = fact.substr(1);
    switch (fact[0]) {
      case 'r': e.is_directory = false; break;
      case '/': e.is_directory = true; break;
      case 's':
        // A malformed size or time is passed over and leaves the field at 0; the entry still
        // counts.
        if (AllDigits(value)) e.size = static_cast<uint32_t>(ParseNumber(value, 0xFFFFFFFFu));
        break;
      case 'm':
        if (AllDigits(value)) e.time = static_cast<uint32_t>(ParseNumber(value, 0xFFFFFFFFu));
        break;
      default: break;
    }
  }
  if (!SetName(line.substr(tab + 1), code_page, &e)) return false;
  *entry = std::move(e);
  return true;
}

// Finds the date by searching for a month name, because the number of columns before it varies. In
// "-rw-r--r-- 1 ann staff 1024 Jan 5 12:30 a b.txt" the month is column 5, so the size is column 4
// and the name starts after column 7.
bool ParseUnix(std::string_view line, int32_t code_page, int64_t now, FtpDirEntry* entry) {
  const std::vector<Column> columns = SplitColumns(line);
  for (size_t i = 1; i + 2 < columns.size(); ++i) {
    const int month = MonthNumber(Text(line, columns[i]));
    // A user or group may be called "may" or "jan". The search goes on unless a day and a year or
    // time follow and a number stands before.
    if (month == 0) continue;
    const std::string_view day_text = Text(line, columns[i + 1]);
    if (day_text.size() > 2 || !AllDigits(day_text)) continue;
    const int day = static_cast<int>(ParseNumber(day_text, 99));
    const std::string_view when = Text(line, columns[i + 2]);
    int year = 0, hour = 0, minute = 0;
    bool has_year = false;
    if (when.size() >= 4 && AllDigits(when)) {
      year = static_cast<int>(ParseNumber(when, 99999));
      has_year = true;
    } else if (!ParseTimeOfDay(when, false, &hour, &minute)) {
      continue;
    }
    const std::string_view size_text = Text(line, columns[i - 1]);
    if (!AllDigits(size_text)) continue;

    int64_t seconds;
    if (has_year) {
      seconds = FtpCalendarSeconds(year, month, day, hour, minute);
    } else {
      // The date is tried in last year first. With now at 10 January 2024, "Dec 20" lies 21 days
      // back and stays in 2023, while "Jan 5" would lie 370 days back and becomes 2024. A date up
      // to about two weeks ahead, as from a server whose clock runs fast, therefore keeps the
      // current year.
      const int this_year = YearOf(now);
      const int64_t last_year = FtpCalendarSeconds(this_year - 1, month, day, hour, minute);
      seconds = (last_year >= 0 && now - last_year < kYearlessWindowSeconds)
                    ? last_year
                    : FtpCalendarSeconds(this_year, month, day, hour, minute);
    }
    if (seconds < 0) return false;

    // The name is what follows the separating blank after the date.
    size_t name_begin = columns[i + 2].end;
    // Just one blank is skipped, so a name that itself begins with blanks keeps them.
    if (name_begin < line.size()) ++name_begin;
    std::string_view name = line.substr(name_begin);
    // Lines with a blank or "[" right after the type letter may pad the name with three more
    // blanks, which are not part of it.
    if ((line[1] == ' ' || line[1] == '[') && name.substr(0, 3) == "   ") name.remove_prefix(3);
    if (line[0] == 'l') {
      // A link is listed as "name -> target", and only the name is kept.
      const size_t arrow = name.find(" -> ");
      if (arrow != std::string_view::npos) name = name.substr(0, arrow);
    }
    FtpDirEntry e;
    e.is_directory = line[0] == 'd';
    e.size = static_cast<uint32_t>(ParseNumber(size_text, 0xFFFFFFFFu));
    e.time = ClampTime(seconds);
    if (!SetName(name, code_page, &e)) return false;
    *entry = std::move(e);
    return true;
  }
  return false;
}

// Expects "NAME.TXT;1 3 5-JAN-2024 12:30:00"; the caller has made sure of the semicolon. The
// version is dropped from the name, and the size stays 0 because the line gives blocks, not bytes.
bool ParseVms(std::string_view line, int32_t code_page, FtpDirEntry* entry) {
  const size_t semicolon = line.find(';');
  std::string_view name = line.substr(0, semicolon);
  FtpDirEntry e;
  // Longer than four, so that a name is left once ".DIR" has been removed. The comparison uses an
  // upper-case copy, and the name keeps its own case.
  if (name.size() > 4) {
    std::string suffix(name.substr(name.size() - 4));
    for (char& c : suffix) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (suffix == ".DIR") {
      e.is_directory = true;
      name.remove_suffix(4);
    }
  }
  // After "name;version": a column skipped (the size in blocks), the date, the time.
  const std::vector<Column> columns = SplitColumns(line, semicolon);
  if (columns.size() < 4) return false;
  const std::string_view date = Text(line, columns[2]);
  const size_t d1 = date.find('-');
  // When the first dash is missing, d2 becomes npos too, so one test below covers both.
  const size_t d2 = d1 == std::string_view::npos ? d1 : date.find('-', d1 + 1);
  if (d2 == std::string_view::npos) return false;
  const std::string_view day_text = date.substr(0, d1);
  const std::string_view year_text = date.substr(d2 + 1);
  const int month = MonthNumber(date.substr(d1 + 1, d2 - d1 - 1));
  if (month == 0 || day_text.size() > 2 || !AllDigits(day_text) || year_text.size() > 4 ||
      !AllDigits(year_text)) {
    return false;
  }
  int hour = 0, minute = 0;
  if (!ParseTimeOfDay(Text(line, columns[3]), true, &hour, &minute)) return false;
  const int64_t seconds =
      FtpCalendarSeconds(static_cast<int>(ParseNumber(year_text, 9999)), month,
                         static_cast<int>(ParseNumber(day_text, 99)), hour, minute);
  // Negative means a field out of range or a date before 1970; neither fits the unsigned time.
  if (seconds < 0) return false;
  e.time = ClampTime(seconds);
  if (!SetName(name, code_page, &e)) return false;
  *entry = std::move(e);
  return true;
}

// Expects "01-05-24 12:30PM <DIR> name", with a byte count in place of "<DIR>" for a file.
bool ParseDos(std::string_view line, int32_t code_page, FtpDirEntry* entry) {
  const std::vector<Column> columns = SplitColumns(line);
  if (columns.size() < 4) return false;
  // Date: month-day-year.
  const std::string_view date = Text(line, columns[0]);
  const size_t d1 = date.find('-');
  const size_t d2 = d1 == std::string_view::npos ? d1 : date.find('-', d1 + 1);
  if (d2 == std::string_view::npos) return false;
  const std::string_view m = date.substr(0, d1);
  const std::string_view d = date.substr(d1 + 1, d2 - d1 - 1);
  const std::string_view y = date.substr(d2 + 1);
  if (m.size() > 2 || d.size() > 2 || y.size() > 4 || !AllDigits(m) || !AllDigits(d) ||
      !AllDigits(y)) {
    return false;
  }
  int year = static_cast<int>(ParseNumber(y, 9999));
  // Short years are completed: 24 gives 2024, 99 gives 1999, and 124, counted from 1900, gives
  // 2024. Four-digit years from 1000 on stay as they are.
  if (year < 50) {
    year += 2000;
  } else if (year < 1000) {
    year += 1900;
  }
  // Time: hours and minutes followed by AM or PM.
  std::string_view time = Text(line, columns[1]);
  if (time.size() < 3) return false;
  const std::string_view half = time.substr(time.size() - 2);
  const bool pm = half == "PM" || half == "pm";
  if (!pm && half != "AM" && half != "am") return false;
  time.remove_suffix(2);
  int hour = 0, minute = 0;
  if (!ParseTimeOfDay(time, false, &hour, &minute) || hour > 12) return false;
  // Twelve is hour zero of its half day: 12:05AM becomes 0:05, 12:30PM becomes 12:30 and 1:15PM
  // becomes 13:15.
  if (hour == 12) hour = 0;
  if (pm) hour += 12;

  FtpDirEntry e;
  const std::string_view kind = Text(line, columns[2]);
  if (kind == "<DIR>") {
    e.is_directory = true;
  } else if (AllDigits(kind)) {
    e.size = static_cast<uint32_t>(ParseNumber(kind, 0xFFFFFFFFu));
  } else {
    return false;
  }
  const int64_t seconds = FtpCalendarSeconds(year, static_cast<int>(ParseNumber(m, 99)),
                                             static_cast<int>(ParseNumber(d, 99)), hour, minute);
  if (seconds < 0) return false;
  e.time = ClampTime(seconds);
  // The name runs from the fourth column to the end of the line, so blanks inside it survive.
  if (!SetName(line.substr(columns[3].begin), code_page, &e)) return false;
  *entry = std::move(e);
  return true;
}

}  // namespace

int64_t FtpCalendarSeconds(int year, int month, int day, int hour, int minute) {
  // The day is checked against 31 whatever the month, so 31 April comes out as 1 May.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59) {
    return -1;
  }
  // Days since 1970 of a civil date, after H. Hinnant's algorithm.
  const int64_t y = year - (month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t mp = month > 2 ? month - 3 : month + 9;
  const int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the number of days from 1 March of year 0 to 1 January 1970. For 1 March 2000, era
  // is 5 and doe is 0, giving 730485 - 719468 = 11017 days.
  const int64_t days = era * 146097 + doe - 719468;
  return days * 86400 + hour * 3600 + minute * 60;
}

bool ParseFtpListingLine(std::string_view line, int32_t code_page, int64_t now_seconds,
                         FtpDirEntry* entry) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  // ParseUnix reads line[1] without a check of its own and relies on this.
  if (line.size() < 2) return false;
  switch (line[0]) {
    case '+':
      return ParseFacts(line, code_page, entry);
    case 'b': case 'c': case 'd': case 'l': case 'p': case 's': case '-':
      return ParseUnix(line, code_page, now_seconds, entry);
    default:
      break;
  }
  if (line.find(';') != std::string_view::npos) return ParseVms(line, code_page, entry);
  if (IsDigit(line[0])) return ParseDos(line, code_page, entry);
  return false;
}

}  // namespace talvo
