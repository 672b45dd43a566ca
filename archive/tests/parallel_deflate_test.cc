// Entries deflated in pieces on several threads: one ordinary deflate entry, whatever the
// encryption, that unzip, 7-Zip and bsdtar test and extract, whose CRC is the data's, and
// that is hardly larger than the one-thread entry. Damage inside a piece still reads as
// the CRC error.
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "archive/parallel_deflate_layer.h"
#include "archive/tests/archive_test_support.h"
#include "base/text.h"
#include "tests/support/run_tool.h"

namespace talvo::testing {
namespace {

namespace fs = std::filesystem;

constexpr size_t kPiece = ParallelDeflateLayer::kPieceSize;
constexpr char16_t kName[] = u"\\Data\\big.log";

uint32_t Crc(const std::string& data) {
  return static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

class ParallelDeflateTest : public ArchiveTest, public ::testing::WithParamInterface<Encryption> {
 protected:
  std::u16string Password() const { return GetParam() == Encryption::kNone ? u"" : u"pie\u00e7es"; }
  bool Aes() const { return GetParam() == Encryption::kAes; }

  std::string ReadBack(std::u16string_view path, ErrorCode* error) {
    std::unique_ptr<ZipArchive> zip = Open(path);
    std::string data;
    *error = zip ? ReadEntryFrom(zip.get(), kName, Password(), &data) : err::kZipCorrupted;
    return data;
  }

  // What a tool extracted as the one entry below `dir` (tools differ in how they take
  // the name's backslashes).
  static std::string Extracted(const std::string& dir) {
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return "(nothing extracted)";
  }
};

TEST_P(ParallelDeflateTest, PiecesJoinIntoOneEntryThatEveryToolReads) {
  const std::string unzip = FindTool({"unzip"});
  const std::string sevenzip = FindTool({"7zz", "7z"});
  const std::string bsdtar = FindTool({"bsdtar"});
  const std::string pw = ToUtf8(Password());
  const std::string scratch = MakeTempDir("pieces");
  struct Case {
    const char* what;
    std::string data;
    size_t chunk;
  };
  const Case cases[] = {
      {"text of many pieces and a short last one", CompressibleData(9 * kPiece + 777, 1), 131072},
      {"noise of whole pieces only, odd writes", RandomData(4 * kPiece, 2), 50000},
      {"less than one piece", CompressibleData(1000, 3), 131072},
      {"nothing", "", 131072},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t crc = 0;
    ASSERT_EQ(WriteSingleFileZip(u"\\pieces.zip", kName, c.data, Password(), Aes(), &crc, 6, c.chunk), err::kOk);
    EXPECT_EQ(crc, Crc(c.data));
    ErrorCode error = err::kOk;
    EXPECT_TRUE(ReadBack(u"\\pieces.zip", &error) == c.data);
    EXPECT_EQ(error, err::kOk);
    {
      std::unique_ptr<ZipArchive> zip = Open(u"\\pieces.zip");
      ZipFileInfo info;
      std::u16string name;
      ASSERT_EQ(zip->GetEntryInfo(0, &name, &info), err::kOk);
      EXPECT_EQ(info.crc, Crc(c.data));
      EXPECT_EQ(info.size, c.data.size());
    }

    const std::string archive = dev_->HostPath(u"\\pieces.zip");
    std::string out;
    if (!unzip.empty() && !Aes()) {  // Info-ZIP knows no AES
      EXPECT_EQ(RunTool({unzip, "-t", "-P", pw, archive}, &out), 0) << out;
    }
    if (!sevenzip.empty()) {
      EXPECT_EQ(RunTool({sevenzip, "t", "-p" + pw, archive}, &out), 0) << out;
      const std::string dir = scratch + "/7z";
      EXPECT_EQ(RunTool({sevenzip, "x", "-y", "-p" + pw, "-o" + dir, archive}, &out), 0) << out;
      EXPECT_TRUE(Extracted(dir) == c.data);
      fs::remove_all(dir);
    }
    if (!bsdtar.empty()) {
      const std::string dir = scratch + "/bsdtar";
      fs::create_directories(dir);
      std::vector<std::string> argv = {bsdtar, "-xf", archive, "-C", dir};
      if (!pw.empty()) argv.insert(argv.end(), {"--passphrase", pw});
      EXPECT_EQ(RunTool(argv, &out), 0) << out;
      EXPECT_TRUE(Extracted(dir) == c.data);
      fs::remove_all(dir);
    }
  }
  fs::remove_all(scratch);
}

TEST_P(ParallelDeflateTest, PiecesCostUnderOnePercentOverOneThread) {
  const std::string data = CompressibleData(24 * kPiece + 5, 4);
  uint32_t crc = 0;
  ASSERT_EQ(WriteSingleFileZip(u"\\one.zip", kName, data, Password(), Aes(), &crc, 1), err::kOk);
  ASSERT_EQ(WriteSingleFileZip(u"\\many.zip", kName, data, Password(), Aes(), &crc, 8), err::kOk);
  const double one = static_cast<double>(Bytes(u"\\one.zip").size());
  const double many = static_cast<double>(Bytes(u"\\many.zip").size());
  EXPECT_LT(many, one * 1.01) << one << " " << many;
  EXPECT_LT(one, many * 1.01) << one << " " << many;
}

TEST_P(ParallelDeflateTest, DamageInsideAPieceIsTheCrcError) {
  // Noise deflates into stored blocks, so a changed byte of data is still valid deflate
  // data and only the CRC can tell.
  const std::string data = RandomData(6 * kPiece, 5);
  uint32_t crc = 0;
  ASSERT_EQ(WriteSingleFileZip(u"\\damaged.zip", kName, data, Password(), Aes(), &crc, 4), err::kOk);
  std::string bytes = Bytes(u"\\damaged.zip");
  bytes[bytes.size() / 2 + 1001] ^= 0x5A;  // inside the fourth piece
  dev_->WriteFile(u"\\damaged.zip", bytes);
  ErrorCode error = err::kOk;
  ReadBack(u"\\damaged.zip", &error);
  // The traditional cipher carries the damage into every byte after it, which then is
  // no deflate data any more; otherwise the data inflates and the CRC names the damage.
  EXPECT_EQ(error, GetParam() == Encryption::kTraditional ? err::kZipCorrupted : err::kCrc);
}

INSTANTIATE_TEST_SUITE_P(Encryptions, ParallelDeflateTest,
                         ::testing::Values(Encryption::kNone, Encryption::kTraditional, Encryption::kAes),
                         EncryptionName);

}  // namespace
}  // namespace talvo::testing
