// db: looking into the device's object store and writing records from scripts.

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/objstore/mounted_volume.h"
#include "platform/objstore/object_store.h"
#include "tools/talvo-device/arguments.h"
#include "tools/talvo-device/commands.h"

namespace talvo::devtool {
namespace {

using platform::Oid;
using platform::Property;

// One text serves list, dump and put: kDbCommands attaches it to all three, and Parse prints it
// when help is asked for. The type names in it have to agree with kTypes, which is what
// ParseProperty matches against.
constexpr const char* kDbHelp =
    "usage: talvo-device db COMMAND VOLUME ...\n"
    "\n"
    "  db list VOLUME          lists the volume's databases: OID, records, type, name\n"
    "  db dump VOLUME NAME     prints every record of a database with its properties\n"
    "  db put [--record OID] [--type N] VOLUME NAME PROPERTY...\n"
    "                 writes a new record (creating the database, of type N, when it\n"
    "                 is missing), or with --record adds to and replaces properties of\n"
    "                 record OID; prints the record's OID\n"
    "\n"
    "VOLUME is a device path (\\cemail.vol), or \"default\" for the default volume.\n"
    "A PROPERTY is ID:TYPE=VALUE with ID a number (0x8001) and TYPE one of int16, int32,\n"
    "uint16, uint32, bool, double, filetime (numbers in decimal or 0x hexadecimal), string\n"
    "(UTF-8 text) or blob (hexadecimal bytes).\n";

struct TypeName {
  const char* name;
  uint16_t type;
};
// Used in both directions: ParseProperty turns a name into a type, and TypeText turns a type back
// into a name. A new row is at once printable and also accepted by db put, but it is parsed as an
// integer unless ParseProperty gets a branch of its own for it.
constexpr TypeName kTypes[] = {
    {"int16", platform::kPropInt16},   {"int32", platform::kPropInt32},   {"uint16", platform::kPropUint16},
    {"uint32", platform::kPropUint32}, {"bool", platform::kPropBool},     {"double", platform::kPropDouble},
    {"filetime", platform::kPropFileTime}, {"string", platform::kPropString}, {"blob", platform::kPropBlob},
};

// A type that is not in the table still gets a readable name built from its decimal value, so a
// dump can show properties of types that db put has no name for.
std::string TypeText(uint16_t type) {
  for (const TypeName& t : kTypes) {
    if (t.type == type) return t.name;
  }
  return "type" + std::to_string(type);
}

// Two lowercase digits for each byte, high half first and without separators: the bytes 0x0a and
// 0xff become "0aff". ParseHexBytes reads the same form back.
std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Two digits make one byte, so an odd length is refused first, which also keeps text[i + 1] inside
// the text. For "1f", hi is 1 and lo is 15, giving 31. Empty text succeeds and adds nothing. Bytes
// are appended as they are read, so after a failure out can hold the ones before the bad digit;
// ParseProperty starts with an empty vector and drops it in that case.
bool ParseHexBytes(std::string_view text, std::vector<uint8_t>* out) {
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = HexDigitValue(text[i]), lo = HexDigitValue(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

std::string ValueText(const Property& p) {
  switch (p.type()) {
    case platform::kPropString: return Concat({"\"", ToUtf8(p.text()), "\""});
    case platform::kPropBlob: return Hex(p.data);
    case platform::kPropDouble: {
      // Stays 0 when the data is not exactly eight bytes long, so the copy cannot read past the
      // end of a short value.
      double d = 0;
      if (p.data.size() == 8) std::memcpy(&d, p.data.data(), 8);
      char buffer[64];
      std::snprintf(buffer, sizeof(buffer), "%g", d);
      return buffer;
    }
    // Narrowing brings the sign back: when the low 16 bits are 0xFFFE this prints -2, where the
    // default case would print the unsigned number.
    case platform::kPropInt16: return std::to_string(static_cast<int16_t>(p.number()));
    case platform::kPropInt32: return std::to_string(static_cast<int32_t>(p.number()));
    // Padded to eight hexadecimal digits, so 255 shows as 0x000000ff.
    case platform::kPropUint32: {
      char buffer[32];
      std::snprintf(buffer, sizeof(buffer), "0x%08" PRIx64, p.number());
      return buffer;
    }
    // uint16, bool and filetime end up here, as do types missing from kTypes, and print as
    // unsigned decimal numbers.
    default: return std::to_string(p.number());
  }
}

// ID:TYPE=VALUE
bool ParseProperty(const std::string& text, Property* p, std::string* error) {
  // The first colon and the first equals sign are the separators, so a value may contain both. In
  // "0x1F:string=a:b=c" they are at 4 and 11, the type is the 11 - 4 - 1 = 6 characters between
  // them, and the value is "a:b=c". "5=a:b" is refused because its equals sign comes before its
  // colon.
  const size_t colon = text.find(':');
  const size_t equals = text.find('=');
  if (colon == std::string::npos || equals == std::string::npos || equals < colon) {
    *error = "'" + text + "' is not ID:TYPE=VALUE";
    return false;
  }
  uint64_t id = 0;
  // The upper limit has to be checked before the casts to uint16_t further down, which would turn
  // 0x10001 into 1.
  if (!ParseSize(text.substr(0, colon), &id) || id > 0xFFFF) {
    *error = Concat({"'", std::string_view(text).substr(0, colon), "' is no property identifier (0 to 0xFFFF)"});
    return false;
  }
  const std::string type = text.substr(colon + 1, equals - colon - 1);
  const std::string value = text.substr(equals + 1);
  // A break inside this loop leads to the shared error after it, so an unknown type name and a
  // malformed value give the same message. The property is assigned only on the paths that return
  // true.
  for (const TypeName& t : kTypes) {
    if (type != t.name) continue;
    if (t.type == platform::kPropString) {
      std::u16string s;
      if (!Utf8ToUtf16(value, &s)) break;
      *p = Property::String(static_cast<uint16_t>(id), s);
      return true;
    }
    if (t.type == platform::kPropBlob) {
      std::vector<uint8_t> bytes;
      if (!ParseHexBytes(value, &bytes)) break;
      *p = Property::Blob(static_cast<uint16_t>(id), std::move(bytes));
      return true;
    }
    if (t.type == platform::kPropDouble) {
      char* end = nullptr;
      const double d = std::strtod(value.c_str(), &end);
      // For empty text strtod also leaves end at the terminator, so emptiness needs its own test.
      // The second test refuses trailing characters, as in "1.5x".
      if (value.empty() || *end != 0) break;
      uint64_t bits = 0;
      // The double is handed over as its 64-bit pattern, not converted to an integer; ValueText
      // gets it back with the same eight-byte copy.
      std::memcpy(&bits, &d, 8);
      *p = Property::Number(static_cast<uint16_t>(id), t.type, bits);
      return true;
    }
    int64_t signed_value = 0;
    uint64_t number = 0;
    // Text that ParseSize refuses gets a second try as a signed number. The cast then keeps -2 as
    // 0xFFFFFFFFFFFFFFFE, whose low 16 or 32 bits ValueText turns into -2 again.
    if (ParseSize(value, &number)) {
    } else if (ParseSigned(value, &signed_value)) {
      number = static_cast<uint64_t>(signed_value);
    } else {
      break;
    }
    *p = Property::Number(static_cast<uint16_t>(id), t.type, number);
    return true;
  }
  *error = "'" + text + "': unknown type or a value that does not fit it";
  return false;
}

// -1: go on; otherwise the exit code.
int Parse(const std::vector<std::string>& args, std::initializer_list<std::string_view> with_value,
          size_t min_positional, size_t max_positional, const char* what, ToolContext& context, ParsedArgs* p) {
  std::string error;
  if (!ParseArgs(args, with_value, {}, p, &error)) return context.Usage(error, "db");
  // Help is tested before the number of arguments, so it can be asked for without naming a volume.
  if (p->help) {
    std::fputs(kDbHelp, context.out());
    return kExitOk;
  }
  if (p->positional.size() < min_positional || p->positional.size() > max_positional) return context.Usage(what, "db");
  // Callers return as soon as the result is 0 or more, so this marker works only while the exit
  // codes are not negative.
  return -1;
}

// Opens the volume named on the command line.
ErrorCode OpenVolume(platform::Device& device, const std::string& text, bool create, platform::MountedVolume* volume) {
  // The create argument is ignored for the default volume: db put can create a volume file at a
  // path, but not the default one.
  if (text == "default") return volume->Open(device.objects().DefaultVolumePath(), false);
  std::u16string path;
  if (!Utf8ToUtf16(text, &path)) return err::kInvalidName;
  return volume->Open(path, create);
}

int RunList(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  if (int rc = Parse(args, {}, 1, 1, "db list needs a VOLUME", context, &p); rc >= 0) return rc;
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  platform::ObjectStore& store = device->objects();
  // Declared before the find handle and therefore destroyed after it, on the early returns too.
  platform::MountedVolume volume(store);
  if (ErrorCode e = OpenVolume(*device, p.positional[0], false, &volume)) return context.Fail("db list " + p.positional[0], e);
  std::unique_ptr<platform::DatabaseFind> find;
  if (ErrorCode e = store.FindFirstDatabase(volume.id(), 0, &find)) return context.Fail("db list", e);
  Oid oid = 0;
  // The find yields just OIDs, so the name, type and record count take a second call for each
  // database.
  while (find->Next(&oid) == err::kOk) {
    platform::DatabaseInfo info;
    if (ErrorCode e = store.GetDatabaseInfo(volume.id(), oid, &info)) return context.Fail("db list", e);
    std::fprintf(context.out(), "0x%08x %6u 0x%08x %s\n", oid, info.num_records, info.type, ToUtf8(info.name).c_str());
  }
  return kExitOk;
}

int RunDump(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  if (int rc = Parse(args, {}, 2, 2, "db dump needs a VOLUME and a database NAME", context, &p); rc >= 0) return rc;
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  platform::ObjectStore& store = device->objects();
  platform::MountedVolume volume(store);
  if (ErrorCode e = OpenVolume(*device, p.positional[0], false, &volume)) return context.Fail("db dump " + p.positional[0], e);
  std::u16string name;
  if (!Utf8ToUtf16(p.positional[1], &name)) return context.Usage("the NAME is not UTF-8 text", "db");
  std::unique_ptr<platform::OpenDatabase> db;
  // An OID of 0 together with a name opens the database by name.
  if (ErrorCode e = store.Open(volume.id(), 0, name, nullptr, true, &db)) return context.Fail("db dump " + p.positional[1], e);
  Oid first = 0;
  // Puts the read position on the first record. The loop below does not seek again and relies on
  // ReadRecord moving on by itself.
  if (db->SeekIndex(0, &first) != err::kOk) return kExitOk;  // no records
  std::vector<Property> props;
  Oid record = 0;
  ErrorCode e;
  while ((e = db->ReadRecord(&props, &record)) == err::kOk) {
    std::fprintf(context.out(), "record 0x%08x\n", record);
    for (const Property& prop : props) {
      std::fprintf(context.out(), "  0x%04x %-8s %s\n", prop.id(), TypeText(prop.type()).c_str(), ValueText(prop).c_str());
    }
  }
  // Running out of records is the normal end. Another code is a failure, reported after the
  // records that were already printed.
  if (e != err::kNoMoreItems) return context.Fail("db dump", e);
  return kExitOk;
}

// The options, properties and name are checked before the device is opened, so a mistake on the
// command line is reported before a volume or database can be created. After that the order is
// fixed: volume, database, then one write with all the properties.
int RunPut(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  if (int rc = Parse(args, {"--record", "--type"}, 3, 4096, "db put needs a VOLUME, a database NAME and properties",
                     context, &p);
      rc >= 0) {
    return rc;
  }
  uint64_t record = 0, type = 0;
  // Zero is refused because it is what record holds when the option is absent, and there it means
  // a new record. The upper limit keeps the later cast to Oid from dropping high bits.
  if (const std::string* r = p.Value("--record"); r && (!ParseSize(*r, &record) || record == 0 || record > 0xFFFFFFFF)) {
    return context.Usage("--record needs an OID", "db");
  }
  // The type is used only when the database gets created below; for an existing database it has no
  // effect.
  if (const std::string* t = p.Value("--type"); t && (!ParseSize(*t, &type) || type > 0xFFFFFFFF)) {
    return context.Usage("--type needs a 32-bit number", "db");
  }
  std::vector<Property> props;
  // Positions 0 and 1 are the volume and the database name. The minimum of three arguments means
  // at least one property follows.
  for (size_t i = 2; i < p.positional.size(); ++i) {
    Property prop;
    std::string error;
    if (!ParseProperty(p.positional[i], &prop, &error)) return context.Usage(error, "db");
    props.push_back(std::move(prop));
  }
  std::u16string name;
  if (!Utf8ToUtf16(p.positional[1], &name)) return context.Usage("the NAME is not UTF-8 text", "db");
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  platform::ObjectStore& store = device->objects();
  platform::MountedVolume volume(store);
  if (ErrorCode e = OpenVolume(*device, p.positional[0], true, &volume)) return context.Fail("db put " + p.positional[0], e);
  std::unique_ptr<platform::OpenDatabase> db;
  ErrorCode opened = store.Open(volume.id(), 0, name, nullptr, true, &db);
  // A database is created only for a new record. With --record there would be no such record in an
  // empty database, so the missing database stays an error.
  if (opened == err::kFileNotFound && record == 0) {
    platform::DatabaseInfo info;
    info.name = name;
    info.type = static_cast<uint32_t>(type);
    Oid created = 0;
    if (ErrorCode e = store.CreateDatabase(volume.id(), info, &created)) return context.Fail("db put " + p.positional[1], e);
    // The new database is opened by the OID just returned, with an empty name, instead of being
    // looked up by name again.
    opened = store.Open(volume.id(), created, u"", nullptr, true, &db);
  }
  if (opened != err::kOk) return context.Fail("db put " + p.positional[1], opened);
  Oid written = 0;
  if (ErrorCode e = db->WriteRecord(static_cast<Oid>(record), props, &written)) return context.Fail("db put", e);
  // Printed alone on its line, so a script can pass it straight back as --record.
  std::fprintf(context.out(), "0x%08x\n", written);
  return kExitOk;
}

constexpr Command kDbCommands[] = {
    {"list", "", kDbHelp, RunList},
    {"dump", "", kDbHelp, RunDump},
    {"put", "", kDbHelp, RunPut},
};

int RunDb(const std::vector<std::string>& args, ToolContext& context) {
  return RunSubcommand("db", kDbHelp, kDbCommands, std::size(kDbCommands), args, context);
}

}  // namespace

// A const object at namespace scope has internal linkage by default; extern makes it visible to
// other source files.
extern const Command kDbCommand = {"db", "list, dump and write object-store databases", kDbHelp, RunDb};

}  // namespace talvo::devtool
