// The bytes of the archive format as written: local headers (patched with the true CRC
// and sizes), flags per level and encryption, the AES extra field, the data descriptor
// of traditional encryption, central records and the end record.
#include <zlib.h>

#include "archive/tests/archive_test_support.h"
#include "base/byte_order.h"

namespace talvo::testing {
namespace {

// The tests write small archives from known input and check the raw bytes at fixed offsets, mostly
// without going through the reader. ParseLocal decodes one local header into a Local, whose data
// offset and compressed size lead to the next header. The first test walks the whole file this
// way, keeps the parsed headers, and then holds the central directory and the end record against
// them. The other two look at the size that encryption adds and at the salts of AES entries.
struct Local {
  uint16_t version, flags, method, time, date;
  uint32_t crc, compressed, size;
  std::string name;
  std::string extra;
  size_t data_offset;
};

// The fixed part is 30 bytes, followed by the name and the extra field. With a 5-byte name and the
// 11-byte AES field, the data starts 46 bytes after the header. A wrong signature is recorded as a
// failure but parsing goes on, so the caller must pass an offset with a full header behind it.
Local ParseLocal(const std::string& file, size_t at) {
  const auto* p = reinterpret_cast<const uint8_t*>(file.data()) + at;
  EXPECT_EQ(GetLe32(p), 0x04034B50u);
  Local l{GetLe16(p + 4), GetLe16(p + 6), GetLe16(p + 8), GetLe16(p + 10), GetLe16(p + 12),
          GetLe32(p + 14), GetLe32(p + 18), GetLe32(p + 22), "", "", 0};
  const uint16_t n = GetLe16(p + 26);
  const uint16_t x = GetLe16(p + 28);
  l.name = file.substr(at + 30, n);
  l.extra = file.substr(at + 30 + n, x);
  l.data_offset = at + 30 + n + x;
  return l;
}

class ZipLayoutTest : public ArchiveTest {};

TEST_F(ZipLayoutTest, HeadersRecordsAndTrailersAsSpecified) {
  const FileTime t = LocalTime(2025, 6, 15, 12, 34, 56);
  // DOS dates count years from 1980, so 2025 is 45. DOS times keep seconds in steps of two, so 56
  // is stored as 28; an even second avoids any rounding.
  const uint16_t dos_date = (45 << 9) | (6 << 5) | 15;
  const uint16_t dos_time = (12 << 11) | (34 << 5) | 28;
  const std::string text = CompressibleData(20000, 1);
  WriteArchive(u"\\layout.zip", {{u"d.txt", text, u"", 9, false, 0xA1, t},
                                 {u"s.bin", "stored bytes", u"", 0, false, 0x10 | 0x06, t},
                                 {u"z.txt", text, u"pw", 6, false, 0x20, t},
                                 {u"a.txt", text, u"pw", 1, true, 0x20, t},
                                 {u"e.txt", "", u"pw", 6, false, 0x20, t}});
  const std::string f = Bytes(u"\\layout.zip");
  const auto* bytes = reinterpret_cast<const uint8_t*>(f.data());
  const uint32_t crc =
      static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), text.size()));

  struct Expect {
    const char* name;
    uint16_t flags, method;
    uint8_t attributes;
    size_t trailer;  // bytes after the data region
  };
  // Bit 0 marks encryption and bit 3 a data descriptor, so z.txt has 0x0009. Levels 0 and 1 give
  // 0x0004, level 9 gives 0x0002 and level 6 adds nothing. The empty e.txt has a password but is
  // written unencrypted, hence no flags and no trailer. Attribute 0xA1 comes out as 0x21, while
  // 0x16 is kept whole.
  const Expect expect[] = {{"d.txt", 0x0002, 8, 0x21, 0},  {"s.bin", 0x0004, 0, 0x16, 0},
                           {"z.txt", 0x0009, 8, 0x20, 16}, {"a.txt", 0x0005, 99, 0x20, 0},
                           {"e.txt", 0x0000, 8, 0x20, 0}};
  size_t at = 0;
  std::vector<Local> locals;
  for (const Expect& e : expect) {
    SCOPED_TRACE(e.name);
    const Local l = ParseLocal(f, at);
    EXPECT_EQ(l.name, e.name);
    EXPECT_EQ(l.version, 20);
    EXPECT_EQ(l.flags, e.flags);
    EXPECT_EQ(l.method, e.method);
    EXPECT_EQ(l.time, dos_time);
    EXPECT_EQ(l.date, dos_date);
    if (e.method == 99) {
      // Little-endian fields: id 0x9901, size 7, vendor version 1, "AE", key strength 1 (AES-128)
      // and the real method 8, since the header itself says 99. The literal is split because A and
      // E are hex digits and would be read as part of the \x00 escape. The length is given because
      // the bytes include zeros.
      EXPECT_EQ(l.extra, std::string("\x01\x99\x07\x00\x01\x00" "AE\x01\x08\x00", 11));
    } else {
      EXPECT_EQ(l.extra, "");
    }
    if (e.trailer == 16) {
      // The descriptor follows the data and must repeat the values already patched into the local
      // header.
      const uint8_t* d = bytes + l.data_offset + l.compressed;
      EXPECT_EQ(GetLe32(d), 0x08074B50u);
      EXPECT_EQ(GetLe32(d + 4), l.crc);
      EXPECT_EQ(GetLe32(d + 8), l.compressed);
      EXPECT_EQ(GetLe32(d + 12), l.size);
    }
    locals.push_back(l);
    // Nothing may lie between entries, so a wrong size or trailer makes the next signature check
    // fail.
    at = l.data_offset + l.compressed + e.trailer;
  }
  EXPECT_EQ(locals[0].crc, crc);
  EXPECT_EQ(locals[0].size, text.size());
  EXPECT_EQ(locals[1].compressed, 12u);
  EXPECT_EQ(locals[1].size, 12u);
  EXPECT_EQ(locals[2].crc, crc);
  EXPECT_EQ(locals[4].compressed, 2u);  // empty deflate stream, not encrypted
  EXPECT_EQ(locals[3].crc, crc);        // AE-1 keeps the CRC

  // Central directory: same fields, attributes masked, offsets of the local headers.
  const size_t directory = at;
  size_t header_offset = 0;
  for (size_t i = 0; i < std::size(expect); ++i) {
    SCOPED_TRACE(expect[i].name);
    const uint8_t* r = bytes + at;
    ASSERT_EQ(GetLe32(r), 0x02014B50u);
    EXPECT_EQ(GetLe16(r + 4), 20);
    EXPECT_EQ(GetLe16(r + 6), 20);
    EXPECT_EQ(GetLe16(r + 8), expect[i].flags);
    EXPECT_EQ(GetLe16(r + 10), expect[i].method);
    EXPECT_EQ(GetLe32(r + 16), locals[i].crc);
    EXPECT_EQ(GetLe32(r + 20), locals[i].compressed);
    EXPECT_EQ(GetLe32(r + 24), locals[i].size);
    EXPECT_EQ(GetLe16(r + 32), 0);  // comment
    // Four bytes are compared, so the upper three must be zero as well.
    EXPECT_EQ(GetLe32(r + 38), expect[i].attributes);
    EXPECT_EQ(GetLe32(r + 42), header_offset);
    const uint16_t n = GetLe16(r + 28);
    const uint16_t x = GetLe16(r + 30);
    EXPECT_EQ(f.substr(at + 46, n), expect[i].name);
    EXPECT_EQ(f.substr(at + 46 + n, x), locals[i].extra);
    header_offset = locals[i].data_offset + locals[i].compressed + expect[i].trailer;
    at += 46 + n + x;
  }
  // The end record has 22 bytes and must close the file. The check is fatal so that the reads
  // below stay inside the data.
  ASSERT_EQ(f.size(), at + 22);
  const uint8_t* end = bytes + at;
  EXPECT_EQ(GetLe32(end), 0x06054B50u);
  EXPECT_EQ(GetLe16(end + 4), 0);
  EXPECT_EQ(GetLe16(end + 6), 0);
  EXPECT_EQ(GetLe16(end + 8), 5);
  EXPECT_EQ(GetLe16(end + 10), 5);
  EXPECT_EQ(GetLe32(end + 12), at - directory);
  EXPECT_EQ(GetLe32(end + 16), directory);
  EXPECT_EQ(GetLe16(end + 20), 0);
}

// Stored entries keep their length, so any growth comes from encryption: 12 header bytes for the
// traditional kind, and 8 salt + 2 verifier + 10 code = 20 for AES. The 16-byte descriptor is not
// part of the compressed size.
TEST_F(ZipLayoutTest, EncryptionOverheadIsHeaderAndCode) {
  const std::string data = RandomData(5000, 5);
  WriteArchive(u"\\o.zip", {{u"plain", data, u"", 0}, {u"zc", data, u"pw", 0}, {u"aes", data, u"pw", 0, true}});
  auto zip = Open(u"\\o.zip");
  auto compressed = [&](const char16_t* name) {
    return zip->entry(static_cast<size_t>(zip->FindEntry(name))).compressed_size;
  };
  EXPECT_EQ(compressed(u"plain"), 5000u);
  EXPECT_EQ(compressed(u"zc"), 5012u);
  EXPECT_EQ(compressed(u"aes"), 5020u);
}

// Two AES entries with one password get their own salts (random values around the DOS
// time), so their verifiers usually differ; both open.
TEST_F(ZipLayoutTest, EveryAesEntryHasItsOwnSalt) {
  WriteArchive(u"\\salt.zip", {{u"one", "same", u"pw", 0, true}, {u"two", "same", u"pw", 0, true}});
  const std::string f = Bytes(u"\\salt.zip");
  const Local one = ParseLocal(f, 0);
  // AES entries have no descriptor, so the second header starts right where the first entry's data
  // region ends.
  const Local two = ParseLocal(f, one.data_offset + one.compressed);
  const std::string salt_one = f.substr(one.data_offset, 8);
  const std::string salt_two = f.substr(two.data_offset, 8);
  EXPECT_NE(salt_one, salt_two);
  // Bytes 1 and 3 of the salt are the DOS time of writing, 5 and 6 the date.
  EXPECT_EQ(salt_one[1], salt_two[1]);
  EXPECT_EQ(salt_one[5], salt_two[5]);
  // Different keys: the same plaintext enciphers differently.
  EXPECT_NE(f.substr(one.data_offset + 10, 4), f.substr(two.data_offset + 10, 4));
  auto zip = Open(u"\\salt.zip");
  std::string data;
  EXPECT_EQ(ReadEntryFrom(zip.get(), u"one", u"pw", &data), 0u);
  EXPECT_EQ(ReadEntryFrom(zip.get(), u"two", u"pw", &data), 0u);
  EXPECT_EQ(data, "same");
}

}  // namespace
}  // namespace talvo::testing
