#include "engine/user_time_format.h"

#include "base/format.h"

namespace talvo {
namespace {

unsigned Hour12(unsigned hour) { return hour % 12 == 0 ? 12 : hour % 12; }
const char16_t* Meridiem(unsigned hour) { return hour < 12 ? u"AM" : u"PM"; }

}  // namespace

std::u16string UserShortDate(FileTime local_time) {
  const SystemTime t = FileTimeToSystemTime(local_time);
  return Format(u"%u/%u/%02u", t.month, t.day, t.year % 100);
}

std::u16string UserTime(FileTime local_time) {
  const SystemTime t = FileTimeToSystemTime(local_time);
  return Format(u"%u:%02u:%02u %s", Hour12(t.hour), t.minute, t.second, Meridiem(t.hour));
}

std::u16string UserShortTime(FileTime local_time) {
  const SystemTime t = FileTimeToSystemTime(local_time);
  return Format(u"%u:%02u %s", Hour12(t.hour), t.minute, Meridiem(t.hour));
}

}  // namespace talvo
