// Feeds arbitrary bytes to the comparing stream of the registry differences as the
// stored capture, against a live capture replayed from the input too. Nothing may crash,
// overrun a buffer or take memory the input does not justify; and a capture compared
// with itself must show no difference.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "archive/memory_stream.h"
#include "base/byte_order.h"
#include "base/text.h"
#include "sysdata/capture_stream.h"
#include "sysdata/registry_capture_reader.h"
#include "sysdata/registry_compare_stream.h"

namespace {

using talvo::ErrorCode;

void Le32(std::string* out, uint32_t v) {
  uint8_t b[4];
  talvo::PutLe32(b, v);
  out->append(reinterpret_cast<const char*>(b), 4);
}

// Hands the records of `capture` to `stream` in the pieces a capture writer uses. False
// when `capture` is no clean capture (the records before the damage were handed over)
// or the stream refused a piece.
bool Replay(std::string_view capture, talvo::CaptureWriter* stream) {
  talvo::MemoryStream in(capture);
  talvo::ByteStreamCaptureReader source(&in);
  talvo::RegistryCaptureReader reader(&source);
  std::u16string path, name;
  std::string utf8, piece;
  std::vector<uint8_t> data;
  const auto put = [&](const std::string& bytes) {
    return bytes.empty() || stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size())) == 0;
  };
  for (;;) {
    uint32_t values = 0;
    bool end = false;
    if (reader.ReadKey(&path, &values, &end) != 0) return false;
    if (end) return true;
    if (!talvo::Utf16ToUtf8(path, &utf8)) return false;
    piece.clear();
    Le32(&piece, static_cast<uint32_t>(utf8.size()));
    Le32(&piece, values);
    if (!put(piece) || !put(utf8)) return false;
    for (uint32_t i = 0; i < values; ++i) {
      uint32_t type = 0;
      if (reader.ReadValue(&name, &type, &data) != 0) return false;
      if (!talvo::Utf16ToUtf8(name, &utf8)) return false;
      piece.clear();
      Le32(&piece, static_cast<uint32_t>(utf8.size()));
      Le32(&piece, type);
      Le32(&piece, static_cast<uint32_t>(data.size()));
      if (!put(piece) || !put(utf8) || !put(std::string(data.begin(), data.end()))) return false;
    }
  }
}

ErrorCode Compare(std::string_view live, std::string_view stored, talvo::RegistryDiffSection* section,
                  bool* clean) {
  talvo::MemoryStream in(stored);
  talvo::ByteStreamCaptureReader reader(&in);
  talvo::RegistryCompareStream compare(&reader, section);
  *clean = Replay(live, &compare);
  return compare.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first byte splits the rest into the live and the stored capture.
  if (!input.empty()) {
    const std::string_view rest = input.substr(1);
    const size_t split = rest.size() * static_cast<uint8_t>(input[0]) / 255;
    talvo::RegistryDiffSection section;
    bool clean = false;
    (void)Compare(rest.substr(0, split), rest.substr(split), &section, &clean);
  }
  talvo::RegistryDiffSection self;
  bool clean = false;
  const ErrorCode error = Compare(input, input, &self, &clean);
  if (clean && error == 0 && !self.entries.empty()) std::abort();
  return 0;
}
