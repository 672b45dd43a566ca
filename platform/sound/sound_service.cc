#include "platform/sound/sound_service.h"

#include "base/text.h"
#include "platform/device.h"
#include "platform/power/state_db.h"
#include "platform/system/desktop_tool.h"

namespace talvo::platform {

std::string SoundService::DesktopSoundName(std::u16string_view name) {
  struct Mapping {
    std::u16string_view system;
    const char* desktop;
  };
  static constexpr Mapping kSounds[] = {
      {u"SystemAsterisk", "dialog-information"},
      {u"SystemExclamation", "dialog-warning"},
      {u"SystemHand", "dialog-error"},
      {u"SystemQuestion", "dialog-question"},
  };
  for (const Mapping& m : kSounds) {
    if (EqualsNoCase(name, m.system)) return m.desktop;
  }
  return "bell";
}

ErrorCode SoundService::PlaySystemSound(std::u16string_view name, bool wait) {
  if (name.empty()) return err::kInvalidParameter;
  {
    StateSession db;
    if (ErrorCode e = state_.Get(&db)) return e;
    Statement add(db->db(), "INSERT INTO played_sound(tick, name, waited) VALUES(?, ?, ?)");
    if (ErrorCode e = add.Bind(1, device_.clock().TickCount()).Bind(2, ToUtf8(name)).Bind(3, wait ? 1 : 0).Run()) {
      return e;
    }
  }
  (void)StartDesktopTool({"canberra-gtk-play", "--id=" + DesktopSoundName(name), "--description=Talvo Backup"}, wait);
  return err::kOk;
}

ErrorCode SoundService::Played(std::vector<PlayedSound>* out) {
  StateSession db;
  if (ErrorCode e = state_.Get(&db)) return e;
  out->clear();
  Statement s(db->db(), "SELECT tick, name, waited FROM played_sound ORDER BY id");
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) {
    out->push_back(PlayedSound{static_cast<uint32_t>(s.Int(0)), FromUtf8(s.Text(1)), s.Int(2) != 0});
  }
  return ErrorFromSqlite(rc);
}

}  // namespace talvo::platform
