/*
 * Holds the program's options and moves them to and from the registry. VisitOptions names each
 * value once and hands it to a Loader or a Saver, so both directions use the same names and types.
 * LoadOptions sets defaults first and lets stored values replace them.
 */
#include "core/options.h"

#include "core/registry_key.h"
#include "core/trace_log.h"

namespace talvo {
namespace {

constexpr std::u16string_view kOptionsKey = u"Options";

// Loading and saving walk the values in one fixed order.
template <typename Visitor>
void VisitOptions(Options& o, Visitor&& v) {
  // A new option needs its line here to be both loaded and saved.
  v.u32(u"AdvancedMode", o.AdvancedMode);
  v.u32(u"AllowSchedule", o.AllowSchedule);
  v.u32(u"NoAbort", o.NoAbort);
  v.u32(u"NoCountdown", o.NoCountdown);
  v.u32(u"TurnOff", o.TurnOff);
  v.u32(u"Flags", o.Flags);
  v.u8(u"BeepAfterBackup", o.BeepAfterBackup);
  v.u8(u"ExitAfterBackup", o.ExitAfterBackup);
  v.u32(u"ReportAfterBackup", o.ReportAfterBackup);
  v.u8(u"TurnOffAfterBackup", o.TurnOffAfterBackup);
  v.u8(u"MinSchedulerPower", o.MinSchedulerPower);
  v.u32(u"Project", o.Project);
  v.u32(u"UsePIN", o.UsePIN);
  v.pin(u"PIN", o.PIN);
  v.u8(u"TraceLevel", o.TraceLevel);
}

struct Loader {
  RegistryKey& key;
  void u32(std::u16string_view name, uint32_t& field) { key.getDword(name, &field); }
  void u8(std::u16string_view name, uint8_t& field) {
    // Read through a 32-bit temporary, so a missing value leaves the field at its default.
    uint32_t v = field;
    if (key.getDword(name, &v)) field = static_cast<uint8_t>(v);
  }
  void pin(std::u16string_view name, uint8_t (&field)[64]) {
    // The buffer keeps a failed read from touching the field. A stored value shorter than 64 bytes
    // replaces only the leading bytes.
    uint8_t buf[64] = {};
    uint32_t size = sizeof buf;
    if (key.getBinary(name, buf, &size)) {
      for (uint32_t i = 0; i < size && i < 64; ++i) field[i] = buf[i];
    }
  }
};

struct Saver {
  RegistryKey& key;
  void u32(std::u16string_view name, uint32_t& field) { key.setDword(name, field); }
  void u8(std::u16string_view name, uint8_t& field) { key.setDword(name, field); }
  void pin(std::u16string_view name, uint8_t (&field)[64]) { key.setBinary(name, field, 64); }
};

}  // namespace

Options& GlobalOptions() {
  static Options options;
  return options;
}

bool LoadOptions(Options* options) {
  *options = Options{};
  // These defaults must precede the visit, or they would overwrite stored values. They also remain
  // in force when the key cannot be opened and false is returned.
  options->AllowSchedule = 1;
  options->BeepAfterBackup = 1;
  options->ReportAfterBackup = 1;
  options->MinSchedulerPower = 10;
  RegistryKey key(kProgramKeyPath);
  if (!key.open(kOptionsKey, false)) return false;
  VisitOptions(*options, Loader{key});
  TraceLog::set_threshold(options->TraceLevel);
  key.close();
  return true;
}

bool SaveOptions(const Options& options) {
  RegistryKey key(kProgramKeyPath);
  if (!key.open(kOptionsKey, true)) return false;
  // VisitOptions takes a mutable reference because Loader writes through it, so the const options
  // are copied.
  Options copy = options;
  VisitOptions(copy, Saver{key});
  key.flush();
  key.close();
  return true;
}

}  // namespace talvo
