// Deflate writing and inflate reading through the archive container against raw zlib on
// the same data and level. The container runs on an emulated device in a temporary
// folder (files through the device's file system); raw zlib works in memory. The
// "heap" counter is the most heap in use above what was in use before the archive was
// opened, while an entry streams; it must not grow with the size of the data.
#include <malloc.h>
#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "archive/zip_archive.h"
#include "platform/device.h"

namespace {

using talvo::ZipArchive;
using talvo::ZipEntryStream;

// Size of each piece passed to Write and of the buffers that Read and raw inflate fill.
constexpr size_t kChunk = 65536;

// Data like a device's documents: a vocabulary of 2000 made-up words in random order
// with numbers, punctuation and line breaks, and now and then a run of binary bytes.
// It deflates to about a third, as office files and mail do.
const std::string& Data(size_t megabytes) {
  // Indexed by size in megabytes, so sizes up to 255 are possible. The vector is never resized,
  // which keeps the returned references valid.
  static std::vector<std::string> cache(256);
  std::string& data = cache[megabytes];
  if (!data.empty()) return data;
  // The fixed seed gives the same data in every run, so that results can be compared. The state
  // wraps at 32 bits, and the shift drops the low bits, which repeat soonest in this kind of
  // generator.
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  static const char* const kSyllables[] = {"ba", "ke", "ri", "so", "tu", "la", "me", "ni",
                                           "po", "da", "ge", "hi", "jo", "ku", "ve", "wa"};
  std::vector<std::string> words(2000);
  for (std::string& w : words) {
    const uint32_t n = 1 + next() % 4;
    for (uint32_t i = 0; i < n; ++i) w += kSyllables[next() % 16];
  }
  data.reserve(megabytes << 20);
  while (data.size() < (megabytes << 20)) {
    const uint32_t r = next();
    // The order of the tests matters: a number divisible by both 97 and 9, such as 873, gives a
    // binary run.
    if (r % 97 == 0) {
      for (uint32_t i = 0; i < 64; ++i) data += static_cast<char>(next());
    } else if (r % 9 == 0) {
      data += std::to_string(next() % 100000);
    } else {
      data += words[(r * 7 + next()) % words.size()];
    }
    data += (r % 13 == 0) ? ".\n" : (r % 5 == 0 ? ", " : " ");
  }
  // The last piece may overshoot the target, so the data is cut to the exact size.
  data.resize(megabytes << 20);
  return data;
}

// Large blocks that malloc maps separately are counted in hblkhd and not in uordblks, so both are
// needed.
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Creates the device on the first call and returns the same one afterwards. root is static because
// the exit handler still needs the path long after this function has returned.
talvo::platform::Device* BenchDevice() {
  static std::string root;
  static std::unique_ptr<talvo::platform::Device> device = [] {
    root = (std::filesystem::temp_directory_path() / "zipbench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside root itself, so root names the real folder from here on.
    if (mkdtemp(root.data()) == nullptr) std::abort();
    std::unique_ptr<talvo::platform::Device> created;
    if (talvo::platform::Device::Create(root, &created) != 0) std::abort();
    talvo::platform::SetCurrentDevice(created.get());
    // Registered before the initialisation of device is complete, so at exit the device is
    // destroyed first, then the folder is removed, and root goes last.
    std::atexit([] { std::filesystem::remove_all(root); });
    return created;
  }();
  return device.get();
}

std::string RawDeflate(const std::string& in, int level) {
  z_stream z{};
  // The negative window size selects a raw deflate stream with a 32 KB window and no zlib header
  // or checksum, the form that ZIP entries hold.
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out;
  std::vector<uint8_t> buffer(32768);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    // All input is supplied at once, so Z_FINISH is used from the first call. deflate returns Z_OK
    // while it needs more output space, and Z_STREAM_END once the last bytes are out.
    status = deflate(&z, Z_FINISH);
    out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
  }
  deflateEnd(&z);
  return out;
}

// Raises *heap_peak but never resets it, so the caller sets it to 0 and gets the maximum over
// several calls. The data must stay below 4 GB, as its size is passed in 32 bits.
void WriteArchive(const std::string& data, int level, size_t* heap_peak) {
  const size_t start = HeapInUse();
  std::unique_ptr<ZipArchive> zip;
  talvo::CreateZip(u"\\bench.zip", true, &zip);
  talvo::ZipFileInfo info;
  info.size = static_cast<uint32_t>(data.size());
  ZipEntryStream* stream = nullptr;
  zip->AddEntry(u"data.txt", info, u"", level, true, false, &stream);
  // The heap is sampled after each Write, with the entry still open. The start value is subtracted
  // only if the heap has grown, because an unsigned difference would wrap.
  for (size_t at = 0; at < data.size(); at += kChunk) {
    stream->Write(data.data() + at, static_cast<uint32_t>(std::min(kChunk, data.size() - at)));
    *heap_peak = std::max(*heap_peak, HeapInUse() > start ? HeapInUse() - start : 0);
  }
  zip->CloseEntry(stream);
  talvo::DestroyZip(std::move(zip), false);
}

void BM_RawDeflate(benchmark::State& state) {
  // Fetched before the loop, so that generating the data is not timed.
  const std::string& data = Data(static_cast<size_t>(state.range(1)));
  const int level = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::string out = RawDeflate(data, level);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

// A ZIP entry also records a CRC-32 of its data, so this is the closer baseline for the container.
// The difference from BM_RawDeflate is the cost of the checksum.
void BM_RawDeflateWithCrc(benchmark::State& state) {
  const std::string& data = Data(static_cast<size_t>(state.range(1)));
  const int level = static_cast<int>(state.range(0));
  for (auto _ : state) {
    uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size());
    std::string out = RawDeflate(data, level);
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void BM_ZipDeflate(benchmark::State& state) {
  talvo::platform::Device* device = BenchDevice();
  const std::string& data = Data(static_cast<size_t>(state.range(1)));
  const int level = static_cast<int>(state.range(0));
  size_t heap_peak = 0;
  for (auto _ : state) {
    WriteArchive(data, level, &heap_peak);
    // Deleting the archive is left out of the time, and the next iteration starts without the
    // file.
    state.PauseTiming();
    device->files().DeleteFile(u"\\bench.zip");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
  state.counters["heap"] = static_cast<double>(heap_peak);
}

// The level here is the one the data was compressed with, and compression happens once, outside
// the timing. The rate counts uncompressed bytes.
void BM_RawInflate(benchmark::State& state) {
  const std::string& data = Data(static_cast<size_t>(state.range(1)));
  const std::string compressed = RawDeflate(data, static_cast<int>(state.range(0)));
  std::vector<uint8_t> out(kChunk);
  for (auto _ : state) {
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    int status = Z_OK;
    // Each round overwrites the same buffer, since the output isn't kept. Z_STREAM_END ends the
    // loop, as does an error.
    while (status == Z_OK) {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      status = inflate(&z, Z_NO_FLUSH);
    }
    inflateEnd(&z);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void BM_ZipInflate(benchmark::State& state) {
  talvo::platform::Device* device = BenchDevice();
  const std::string& data = Data(static_cast<size_t>(state.range(1)));
  size_t ignored = 0;
  // Removes an archive that may be left in the shared device before the one to be read is written,
  // once and untimed.
  device->files().DeleteFile(u"\\bench.zip");
  WriteArchive(data, static_cast<int>(state.range(0)), &ignored);
  std::vector<char> out(kChunk);
  size_t heap_peak = 0;
  for (auto _ : state) {
    // Taken before the archive is opened, so the peak includes what opening it allocates.
    const size_t start = HeapInUse();
    std::unique_ptr<ZipArchive> zip;
    talvo::CreateZip(u"\\bench.zip", false, &zip);
    ZipEntryStream* stream = nullptr;
    zip->OpenEntry(u"data.txt", u"", &stream);
    uint32_t got = 0;
    // The end of the entry shows only as a Read that delivers 0 bytes, so the body runs at least
    // once.
    do {
      stream->Read(out.data(), static_cast<uint32_t>(out.size()), &got);
      heap_peak = std::max(heap_peak, HeapInUse() > start ? HeapInUse() - start : 0);
    } while (got > 0);
    // stream is a plain pointer obtained from the archive, so it is closed while the archive still
    // exists.
    zip->CloseEntry(stream);
    zip.reset();
  }
  device->files().DeleteFile(u"\\bench.zip");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
  state.counters["heap"] = static_cast<double>(heap_peak);
}

// Three levels and two sizes give six runs per benchmark. Comparing the heap counter at 4 and 32
// MB shows whether memory use grows with the data.
void Levels(benchmark::internal::Benchmark* b) {
  for (int level : {1, 6, 9}) {
    for (int megabytes : {4, 32}) b->Args({level, megabytes});
  }
  b->ArgNames({"level", "MB"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_RawDeflate)->Apply(Levels);
BENCHMARK(BM_RawDeflateWithCrc)->Apply(Levels);
BENCHMARK(BM_ZipDeflate)->Apply(Levels);
BENCHMARK(BM_RawInflate)->Apply(Levels);
BENCHMARK(BM_ZipInflate)->Apply(Levels);

}  // namespace

BENCHMARK_MAIN();
